# The kit's windows under a real window manager (openbox): the E-mail
# preferences window is an ordinary titled top-level window with the
# names, class, pid and size hints a desktop expects, opened from the
# icon's menu, moved by the window manager (the window hears of it), and
# closed with the window manager's close button; the new-account dialog
# is a dialog that comes up raised with the keyboard.
source "$(dirname "$0")/x11.sh"

start_x
start_wm
start_session
vrennel "$WORK/out" "$WORK/err"
expect_eq "install status" 0 "$VRN_STATUS"
wait_until 20 "the tray window" xwindow_shown Deskbar
D settle || fail "the display did not settle"
read -r X Y <<<"$(icon_center)"
[ -n "${Y:-}" ] || fail "the icon has no place in the tray"

# The tray asked to be at the top right, without a frame; it is.
TRAY=$(xwindow Deskbar)
expect_eq "the tray's place" "$(kit_frame Deskbar)" "$(xframe "$TRAY")"

note "E-mail Settings... from the menu opens the preferences window"
xdotool mousemove "$X" "$Y" click 3
wait_until 20 "the menu" xwindow_shown menu
# No account: "No Account" (disabled), then "E-mail Settings...".
xdotool key Home Return
wait_until 30 "the E-mail window" xwindow_shown E-mail
PREFS=$(xwindow E-mail)
PREFS_PID=$(xprop -id "$PREFS" _NET_WM_PID | awk '{ print $3 }')
[ -n "$PREFS_PID" ] && [ "$(cat /proc/"$PREFS_PID"/comm 2>/dev/null)" = email-prefs ] \
	|| fail "_NET_WM_PID is not email-prefs': $(xprop -id "$PREFS" _NET_WM_PID)"
xprop -id "$PREFS" >"$WORK/prefs.props"
for expected in '_NET_WM_NAME(UTF8_STRING) = "E-mail"' 'WM_NAME(STRING) = "E-mail"' \
		'WM_CLASS(STRING) = "x-vnd.Be-mprf", "x-vnd.Be-mprf"' \
		'WM_PROTOCOLS(ATOM): protocols  WM_DELETE_WINDOW' \
		'_NET_WM_WINDOW_TYPE(ATOM) = _NET_WM_WINDOW_TYPE_NORMAL'; do
	grep -qF -- "$expected" "$WORK/prefs.props" \
		|| fail "the E-mail window lacks [$expected]: $(cat "$WORK/prefs.props")"
done
# Not resizable: the same minimum and maximum size.
read -r _ _ PW PH <<<"$(xframe "$PREFS")"
grep -qF "program specified minimum size: $PW by $PH" "$WORK/prefs.props" \
	&& grep -qF "program specified maximum size: $PW by $PH" "$WORK/prefs.props" \
	|| fail "the E-mail window's size hints: $(grep size "$WORK/prefs.props")"
# Framed by the window manager, the content where the window asked.
xprop -id "$PREFS" _NET_FRAME_EXTENTS | grep -q '= ' \
	|| fail "openbox did not frame the E-mail window"
prefs_kit_at() {
	D --app application/x-vnd.Be-mprf windows | awk '$3 == "shown" { print int($5), int($6) }'
}
prefs_server_at() { xframe "$PREFS" | cut -d' ' -f1,2; }
kit_follows() { [ "$(prefs_kit_at)" = "$(prefs_server_at)" ]; }
wait_until 20 "the E-mail window where the kit has it" kit_follows

note "the window manager moves it; the window follows"
before=$(prefs_server_at)
xdotool windowmove "$PREFS" 150 120
server_moved() { [ "$(prefs_server_at)" != "$before" ]; }
wait_until 20 "openbox to move the window" server_moved
wait_until 20 "the kit's frame to follow the move to $(prefs_server_at)" kit_follows

note "the window manager's close button closes it"
read -r FX FY FW FH <<<"$(xframe "$PREFS")"
read -r EL ER ET EB <<<"$(xprop -id "$PREFS" _NET_FRAME_EXTENTS | sed 's/.*= //; s/,//g')"
# openbox's title bar ends with the close button (layout NLIMC), about a
# title bar's height wide, at the frame's right end.
CX=$((FX + FW + ER - ET / 2 - 2))
CY=$((FY - ET / 2))
xdotool mousemove "$CX" "$CY" click 1
wait_until 20 "email-prefs to quit" bash -c "! kill -0 $PREFS_PID 2>/dev/null"
xwindow_gone E-mail || fail "the E-mail window is still shown"

note "the new-account dialog comes up raised with the keyboard"
xdotool mousemove "$X" "$Y" click 3
wait_until 20 "the menu" xwindow_shown menu
xdotool key End Up Up Return
wait_until 20 "the new-account dialog" xwindow_shown "account dialog"
DIALOG=$(xwindow "account dialog")
dialog_focused() { [ "$(printf '0x%x' "$(xdotool getwindowfocus)")" = "$(printf '0x%x' "$DIALOG")" ]; }
wait_until 20 "the dialog to have the keyboard" dialog_focused
xprop -id "$DIALOG" _NET_WM_STATE | grep -q _NET_WM_STATE_MODAL \
	|| fail "the dialog is not modal: $(xprop -id "$DIALOG" _NET_WM_STATE)"
xdotool type --delay 20 "Bob"
xdotool key Return
wait_until 20 "account Bob stored" has_account Bob
echo PASS

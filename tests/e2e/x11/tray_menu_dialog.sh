# The tray icon, its menu, the new-account dialog and the removal alert on
# a real X server without a window manager, driven with xdotool: the icon's
# pixels read back from the server are the ones the headless display
# draws; a secondary click opens the menu as an override-redirect popup
# that has the keyboard; "New Account" opens the dialog, which gets the
# typing; a press outside closes the menu; the removal alert is answered
# with the keyboard.
source "$(dirname "$0")/x11.sh"

shown_titles() {
	D windows | awk '$3 == "shown" { $1 = $2 = $3 = $4 = $5 = $6 = $7 = $8 = ""; sub(/^ +/, ""); print }'
}
shown_count_is() { [ "$(shown_titles | grep -c .)" = "$1" ]; }

note "the tray as the headless display draws it"
BEKITS_DISPLAY=headless start_session
vrennel "$WORK/out" "$WORK/err"
expect_eq "install status (headless)" 0 "$VRN_STATUS"
D settle || fail "the headless display did not settle"
D shot Deskbar "$WORK/tray-headless.png" || fail "no headless picture"
stop_session
session_log | grep -q 'display: headless (BEKITS_DISPLAY=headless)' \
	|| fail "the headless Deskbar did not log its display"

start_x
start_session
session_log | grep -q 'session: display x11 on '"$DISPLAY" \
	|| fail "session start did not choose x11"
wait_until 20 "the tray window on the server" xwindow_shown Deskbar
D settle || fail "the display did not settle"
read -r X Y <<<"$(icon_center)"
[ -n "${Y:-}" ] || fail "the icon has no place in the tray"
session_log | grep -q "Deskbar\[[0-9]*\] display: x11 on $DISPLAY" \
	|| fail "the Deskbar did not log its display: $(session_log)"

note "the icon's pixels on the server"
TRAY=$(xwindow Deskbar)
import -window "$TRAY" "$WORK/tray-x11.png" || fail "import of the tray window"
read -r _ _ W H <<<"$(xframe "$TRAY")"
expect_eq "tray window size" "$(identify -format '%w %h' "$WORK/tray-headless.png")" "$W $H"
diff=$(compare -metric AE "$WORK/tray-headless.png" "$WORK/tray-x11.png" null: 2>&1)
expect_eq "pixels differing between the headless and the X11 tray" 0 "$diff"
colours=$(convert "$WORK/tray-x11.png" -unique-colors -format '%w' info:)
[ "$colours" -gt 2 ] || fail "the tray shows only $colours colours: no icon"

note "the display tool on X11: its pictures are the server's, its input the server's"
D shot Deskbar "$WORK/tray-tool.png" || fail "display shot on X11"
expect_eq "pixels differing between the tool's shot and the server's" 0 \
	"$(compare -metric AE "$WORK/tray-x11.png" "$WORK/tray-tool.png" null: 2>&1)"
D click "$X" "$Y" --button secondary || fail "display click on X11"
wait_until 20 "the menu opened by the display tool" xwindow_shown menu
# The pointer really moved there (XTEST), as a user's would.
read -r PX PY <<<"$(xdotool getmouselocation | sed 's/x:\([0-9]*\) y:\([0-9]*\).*/\1 \2/')"
expect_eq "the pointer after display click" "$X $Y" "$PX $PY"
D key Escape || fail "display key on X11"
wait_until 20 "the menu closed by the display tool's Escape" xwindow_gone menu

note "a secondary click opens the menu as a popup"
xdotool mousemove "$X" "$Y" click 3
wait_until 20 "the menu window" xwindow_shown menu
MENU=$(xwindow menu)
xwininfo -id "$MENU" | grep -q 'Override Redirect State: yes' \
	|| fail "the menu is not override-redirect"
xprop -id "$MENU" _NET_WM_WINDOW_TYPE | grep -q _NET_WM_WINDOW_TYPE_POPUP_MENU \
	|| fail "the menu is not a popup menu: $(xprop -id "$MENU" _NET_WM_WINDOW_TYPE)"
read -r MX MY MW MH <<<"$(xframe "$MENU")"
[ "$MX" -ge 0 ] && [ "$MY" -ge 0 ] && [ $((MX + MW)) -le 1024 ] && [ $((MY + MH)) -le 768 ] \
	|| fail "the menu lies off the screen: $MX $MY $MW $MH"
import -window "$MENU" "$WORK/menu.png" || fail "import of the menu"
[ "$(convert "$WORK/menu.png" -unique-colors -format '%w' info:)" -gt 4 ] \
	|| fail "the menu shows no text"

note "the keyboard is the menu's: New Account, then the dialog gets the typing"
# No account yet: "Check Now" is last, then "Mail Schedule", then
# "New Account".
xdotool key End Up Up Return
wait_until 20 "the new-account dialog" xwindow_shown "account dialog"
wait_until 20 "the menu closed" xwindow_gone menu
DIALOG=$(xwindow "account dialog")
xprop -id "$DIALOG" _NET_WM_WINDOW_TYPE | grep -q _NET_WM_WINDOW_TYPE_DIALOG \
	|| fail "the dialog is not a dialog window"
dialog_focused() { [ "$(printf '0x%x' "$(xdotool getwindowfocus)")" = "$(printf '0x%x' "$DIALOG")" ]; }
wait_until 20 "the dialog to have the keyboard" dialog_focused
# Where the dialog placed itself (centred as on the headless display),
# whole pixels.
read -r DX DY DW DH <<<"$(xframe "$DIALOG")"
expect_eq "the dialog's place" "$(kit_frame "account dialog")" "$DX $DY $DW $DH"
xdotool type --delay 20 "Alice"
xdotool key Return
wait_until 20 "account Alice stored" has_account Alice
wait_until 20 "the dialog closed" xwindow_gone "account dialog"

note "a press outside the menu closes it, choosing nothing"
# The switch to the new account is a write of its own after the account's;
# everything the looper was asked is stored before the store is compared.
active_is() { [ "$(property_strings active)" = "$1" ]; }
wait_until 20 "Alice active" active_is Alice
settle_looper
before=$(property_dump | md5sum)
xdotool mousemove "$X" "$Y" click 3
wait_until 20 "the menu again" xwindow_shown menu
xdotool mousemove 200 500 click 1
wait_until 20 "the menu closed by the press outside" xwindow_gone menu
wait_until 20 "only the tray shown" shown_count_is 1
expect_eq "the store after a press outside" "$before" "$(property_dump | md5sum)"

note "the removal alert answered with the keyboard"
# With an account: "Check Now", "Mail Schedule", "Remove Account".
xdotool mousemove "$X" "$Y" click 3
wait_until 20 "the menu for Remove Account" xwindow_shown menu
xdotool key End Up Up Return
wait_until 20 "the removal alert" xwindow_shown "Remove Account"
ALERT=$(xwindow "Remove Account")
alert_focused() { [ "$(printf '0x%x' "$(xdotool getwindowfocus)")" = "$(printf '0x%x' "$ALERT")" ]; }
wait_until 20 "the alert to have the keyboard" alert_focused
# Enter answers with the last button, "Cancel": the account stays.
xdotool key Return
wait_until 20 "the alert answered" xwindow_gone "Remove Account"
settle_looper
has_account Alice || fail "Cancel removed the account"
echo PASS

# Vrennel's icon on the real xfce4-panel (its notification area hosts
# StatusNotifierItems), on a private session bus and an Xvfb of the test's
# own, driven with xdotool as a user would: the icon shows on the panel, a
# secondary click opens the menu the panel draws, "New Account" from it
# makes an account, a double click checks (the icon is red on the panel
# while the check runs), a panel restarted gets the icon back, and a
# removed item leaves the panel at once.
source "$VRN_SOURCE_DIR/tests/e2e/tray/tray-lib.sh"

PROBE_PY="$PY $S/tests/e2e/tray/tray-probe.py"
D() { "$BIN/display" --timeout 20 "$@"; }
shown_windows() {
	D windows | awk '$3 == "shown" { $1 = $2 = $3 = $4 = $5 = $6 = $7 = $8 = ""; sub(/^ +/, ""); print }'
}
window_shown() { shown_windows | grep -qxF -- "$1"; }

# A POP3 server that takes the connection and never says a word: a check
# against it lasts until the daemon's answer timeout, long enough to see.
SILENT_PORT=
start_silent_server() {
	python3 -u -c '
import socket, sys, time
s = socket.socket()
s.bind(("127.0.0.1", 0))
s.listen(16)
print(s.getsockname()[1])
held = []
while True:
    held.append(s.accept())
' >"$WORK/silent.port" 2>"$WORK/silent.err" &
	wait_until 10 "the silent server's port" test -s "$WORK/silent.port"
	SILENT_PORT=$(head -n 1 "$WORK/silent.port")
}

# shot: the top of the screen, where the panel is.
shot() { import -window root -crop 800x64+0+0 +repage "$1"; }

ICON_X=
ICON_Y=
icon_on_panel() {
	shot "$WORK/panel.png" || return 1
	local at
	at=$($PROBE_PY find "$WORK/panel.png" "$WORK/icon16.argb") || return 1
	read -r ICON_X ICON_Y <<<"$at"
}
red_pixels() {
	shot "$WORK/red.png" && $PROBE_PY red "$WORK/red.png" "$ICON_X" "$ICON_Y"
}
icon_red() { [ "$(red_pixels)" -ge 20 ]; }
icon_not_red() { [ "$(red_pixels)" -eq 0 ]; }
# The menus the panel shows: its notification area runs in a plugin process
# of its own ("wrapper-2.0"), whose popup menus are the shown windows of it
# larger than the panel is tall.
visible_menus() {
	local w
	for w in $(xdotool search --onlyvisible --classname wrapper-2.0 2>/dev/null); do
		xdotool getwindowgeometry "$w" 2>/dev/null \
			| sed -n 's/^ *Geometry: \([0-9]*\)x\([0-9]*\)$/\1 \2/p'
	done | awk '$1 > 60 && $2 > 40' | wc -l
}
menu_opened() { [ "$(visible_menus)" -gt 0 ]; }
menu_closed() { [ "$(visible_menus)" -eq 0 ]; }

start_xvfb
write_panel_config 16
mkdir -p "$XDG_CONFIG_HOME/Mail"
printf 'response_timeout = 4\n' >"$XDG_CONFIG_HOME/Mail/mail_daemon"
start_silent_server
start_panel
start_session
vrennel "$WORK/out" "$WORK/err"
expect_eq "install status" 0 "$VRN_STATUS"

note "the icon appears on the panel"
wait_until 20 "the watcher to list the item" watcher_lists_item
expect_eq "items listed" 1 "$(watcher_items | grep -c StatusNotifierItem-)"
$PROBE_PY icon 16 "$WORK/icon16.argb" || fail "no 16x16 IconPixmap"
wait_until 20 "the icon's pixels on the panel" icon_on_panel
note "icon at $ICON_X $ICON_Y"
session_log | grep -qF "through StatusNotifierItem" \
	|| fail "the session log does not say the tray is on the panel"
icon_not_red || fail "the idle icon shows red"

note "a secondary click on the panel opens the menu; New Account from it"
menu_closed || fail "a menu shows before the click"
xdotool mousemove $((ICON_X + 8)) $((ICON_Y + 8)) click 3
wait_until 20 "the panel's menu" menu_opened
sleep 0.5
import -window root "$WORK/menu.png"
# No account yet: "No Account" is disabled, so the first item the keys
# reach is "E-mail Settings...", then "New Account".
xdotool key Down Down Return
wait_until 20 "the panel's menu closed" menu_closed
wait_until 20 "the new-account dialog" window_shown "account dialog"
D type "Alice" || fail "typing the name"
D key Enter || fail "Enter in the dialog"
# Until the switch to the new account is over, the looper may still hand
# the mail service the account's first settings, undoing the ones set here.
wait_until 20 "the switch to Alice" switched_to Alice
printf '%s\n' secret | "$BIN/email-prefs" set --user alice --password-stdin \
	--host "127.0.0.1:$SILENT_PORT" --smtp smtp.example.org \
	--check-mail never --sound off >"$WORK/prefs.out" 2>&1 \
	|| fail "email-prefs set: $(cat "$WORK/prefs.out")"

note "a double click on the panel checks; the icon is red meanwhile"
xdotool mousemove $((ICON_X + 8)) $((ICON_Y + 8)) click --repeat 2 --delay 120 1
wait_until 20 "the red icon on the panel" icon_red
wait_until 30 "the idle icon after the check" icon_not_red
menu_closed || fail "a double click opened a menu"

note "the panel killed and started again gets the icon back"
stop_panel
wait_until 20 "the watcher gone" bash -c '! dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus org.freedesktop.DBus.NameHasOwner string:org.kde.StatusNotifierWatcher | grep -q "boolean true"'
start_panel
wait_until 20 "the new watcher to list the item" watcher_lists_item
wait_until 20 "the icon on the new panel" icon_on_panel
session_log | grep -qF "left the session bus" \
	|| fail "the session log does not say the watcher went"

note "a removed item leaves the panel at once"
"$BIN/hey" application/x-vnd.Be-TSKB DBrm \
	name:string=application/x-vnd.Sorvanti-Vrennel --reply >"$WORK/rm.out" 2>&1 \
	|| fail "remove item: $(cat "$WORK/rm.out")"
wait_until 5 "the item off the watcher" watcher_lists_nothing
echo PASS

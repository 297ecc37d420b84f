# Logging in with autostart on, from an installed and moved tree, on a
# desktop with the real xfce4-panel (an Xvfb and a session bus of the
# test's own): what the autostart entry runs starts the session, and
# Vrennel's icon shows in the panel's notification area (its
# StatusNotifierWatcher lists the item); a second login starts nothing
# twice and the panel still has one item; the session's end takes it off.
source "$VRN_SOURCE_DIR/tests/e2e/tray/tray-lib.sh"
source "$S/tests/e2e/install/lib.sh"

install_tree "$WORK/first-prefix"
mv "$WORK/first-prefix" "$WORK/moved"
P=$WORK/moved

start_xvfb
write_panel_config 16
start_panel

note "autostart on, then a login"
"$P/bin/vrennel-session" autostart on >/dev/null || fail "autostart on"
ENTRY=$XDG_CONFIG_HOME/autostart/vrennel-session.desktop
exec_line=$(sed -n 's/^Exec=//p' "$ENTRY")
[ -n "$exec_line" ] || fail "the autostart entry has no Exec line"
SESSION_UP=yes
$exec_line >"$WORK/login.out" 2>&1 || fail "the login's start: $(cat "$WORK/login.out")"
wait_until 30 "Vrennel's icon on the panel" watcher_lists_item
expect_eq "items on the panel" 1 "$(watcher_items | grep -c StatusNotifierItem-)"

note "a second login"
$exec_line >"$WORK/second.out" 2>&1 || fail "the second start: $(cat "$WORK/second.out")"
grep -q "already runs" "$WORK/second.out" || fail "the second start: $(cat "$WORK/second.out")"
sleep 1
expect_eq "items on the panel after the second login" 1 \
	"$(watcher_items | grep -c StatusNotifierItem-)"

note "the session ends"
"$P/bin/vrennel-session" stop >/dev/null || fail "vrennel-session stop"
SESSION_UP=
wait_until 20 "the icon gone from the panel" watcher_lists_nothing
echo PASS

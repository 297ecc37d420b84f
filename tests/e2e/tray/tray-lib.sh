# tray-lib.sh: what the tray tests share, on top of the end-to-end lib.sh:
# a private session bus (the test runs itself again inside dbus-run-session),
# an Xvfb of its own, and the real xfce4-panel with its notification area.
#
# Every process started here is ended by the clean-up, however the test
# ends; every wait has a deadline.

if [ -z "${VRN_TRAY_BUS:-}" ]; then
	export VRN_TRAY_BUS=1
	# The panel's settings daemon (xfconfd) is started by the bus, so the
	# bus must already see the test's own XDG folders.
	exec dbus-run-session -- bash "$0" "$@"
fi

source "$VRN_SOURCE_DIR/tests/e2e/vrennel/lib.sh"

# Debian's own Python, which has python3-dbus.
PY=/usr/bin/python3

XVFB_PID=
PANEL_PID=
# The session first (so the Deskbar takes its items off the panel), then
# lib.sh's clean-up, which also prints the session log when the test failed.
tray_exit() {
	local status=$?
	[ -n "$SESSION_UP" ] && "$BIN/session" stop >/dev/null 2>&1
	local log
	for log in panel trayer; do
		if [ $status -ne 0 ] && [ -f "$WORK/$log.log" ]; then
			echo "=== $log log (tail)" >&2
			grep -v '^$' "$WORK/$log.log" | tail -n 15 >&2
		fi
	done
	SESSION_UP=
	[ -n "$PANEL_PID" ] && kill "$PANEL_PID" 2>/dev/null
	[ -n "$XVFB_PID" ] && kill "$XVFB_PID" 2>/dev/null
	(exit $status)
	cleanup
}
trap tray_exit EXIT

# start_xvfb: a screen of the test's own; sets DISPLAY.
start_xvfb() {
	local fifo=$WORK/xvfb-display
	rm -f "$fifo"
	Xvfb -displayfd 7 -screen 0 800x600x24 -nolisten tcp 7>"$fifo" \
		>"$WORK/xvfb.log" 2>&1 &
	XVFB_PID=$!
	wait_until 20 "Xvfb to print its display" test -s "$fifo"
	export DISPLAY=:$(head -n 1 "$fifo")
	wait_until 20 "Xvfb to answer" xdpyinfo
}

# write_panel_config ICON_SIZE: one panel along the top of the screen,
# holding only the notification area.
write_panel_config() {
	local dir=$XDG_CONFIG_HOME/xfce4/xfconf/xfce-perchannel-xml
	mkdir -p "$dir"
	cat >"$dir/xfce4-panel.xml" <<XML
<?xml version="1.0" encoding="UTF-8"?>
<channel name="xfce4-panel" version="1.0">
  <property name="configver" type="int" value="2"/>
  <property name="panels" type="array">
    <value type="int" value="1"/>
    <property name="panel-1" type="empty">
      <property name="position" type="string" value="p=6;x=0;y=0"/>
      <property name="length" type="uint" value="100"/>
      <property name="position-locked" type="bool" value="true"/>
      <property name="size" type="uint" value="32"/>
      <property name="plugin-ids" type="array">
        <value type="int" value="1"/>
      </property>
    </property>
  </property>
  <property name="plugins" type="empty">
    <property name="plugin-1" type="string" value="systray">
      <property name="icon-size" type="int" value="${1:-16}"/>
      <property name="square-icons" type="bool" value="false"/>
    </property>
  </property>
</channel>
XML
}

start_panel() {
	xfce4-panel --disable-wm-check >"$WORK/panel.log" 2>&1 &
	PANEL_PID=$!
	wait_until 30 "the panel's StatusNotifierWatcher" watcher_up
}

stop_panel() {
	kill "$PANEL_PID" 2>/dev/null
	wait "$PANEL_PID" 2>/dev/null
	PANEL_PID=
}

watcher_up() {
	dbus-send --session --print-reply --dest=org.freedesktop.DBus \
		/org/freedesktop/DBus org.freedesktop.DBus.NameHasOwner \
		string:org.kde.StatusNotifierWatcher | grep -q "boolean true"
}

# The items the watcher lists, one per line.
watcher_items() {
	dbus-send --session --print-reply --dest=org.kde.StatusNotifierWatcher \
		/StatusNotifierWatcher org.freedesktop.DBus.Properties.Get \
		string:org.kde.StatusNotifierWatcher \
		string:RegisteredStatusNotifierItems 2>/dev/null \
		| sed -n 's/^ *string "\(.*\)"$/\1/p'
}
watcher_lists_item() { watcher_items | grep -q "org.kde.StatusNotifierItem-"; }
watcher_lists_nothing() { ! watcher_items | grep -q "org.kde.StatusNotifierItem-"; }

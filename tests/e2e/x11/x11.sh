# x11.sh: what the X11 end-to-end tests share, on top of the Vrennel tests'
# lib.sh. Each test runs an X server of its own (Xvfb, on the first free
# display number, which it reports through -displayfd), optionally a real
# window manager (openbox), and drives it with xdotool as a user would.
# Everything started here ends with the test (lib.sh's clean-up, then
# isolate's).
source "$(dirname "${BASH_SOURCE[0]}")/../vrennel/lib.sh"

export BEKITS_DISPLAY=x11
XVFB_PID=
WM_PID=

x11_cleanup() {
	local status=$?
	if [ $status -ne 0 ] && [ -n "$XVFB_PID" ]; then
		# What the server held when the test failed, and what the window
		# manager said: which side a window that never showed is missing on.
		echo "=== X windows (xwininfo -root -tree)" >&2
		xwininfo -root -tree >&2 2>&1
		if [ -n "$WM_PID" ]; then
			kill -0 "$WM_PID" 2>/dev/null || echo "=== openbox is gone" >&2
			echo "=== openbox log" >&2
			cat "$WORK/openbox.log" >&2
		fi
	fi
	# The session first, while its X server still runs.
	if [ -n "$SESSION_UP" ]; then
		"$BIN/session" stop >/dev/null 2>&1
		SESSION_UP=
	fi
	[ -n "$WM_PID" ] && kill "$WM_PID" 2>/dev/null
	[ -n "$XVFB_PID" ] && kill "$XVFB_PID" 2>/dev/null
	return $status
}
trap 'x11_cleanup; cleanup' EXIT

# start_x [WIDTHxHEIGHT]: an Xvfb of the test's own; sets DISPLAY.
start_x() {
	local size=${1:-1024x768}
	local numberFile=$WORK/xvfb-display
	: >"$numberFile"
	Xvfb -displayfd 3 -screen 0 "${size}x24" -nolisten tcp -noreset \
		3>"$numberFile" >"$WORK/xvfb.log" 2>&1 &
	XVFB_PID=$!
	wait_until 20 "Xvfb to report its display number" grep -q '^[0-9]' "$numberFile"
	export DISPLAY=":$(head -n 1 "$numberFile")"
	wait_until 20 "the X server $DISPLAY to answer" xdpyinfo
	note "X server $DISPLAY (Xvfb pid $XVFB_PID)"
}

# start_wm: openbox on the test's server, waits until it manages windows.
# openbox names itself on the root window (_NET_SUPPORTING_WM_CHECK) early
# in its start-up, before its event loop runs: a window mapped in between
# stays unmapped in openbox's queue until some later event wakes openbox,
# which on a quiet test server may be never (a loaded machine stretches
# that start-up to seconds). So the wait goes on until openbox has shown a
# window of the test's own, with the root window touched on every try to
# wake it; the window is gone again before the test goes on.
start_wm() {
	openbox --sm-disable >"$WORK/openbox.log" 2>&1 &
	WM_PID=$!
	wait_until 20 "openbox to run" bash -c \
		'xprop -root _NET_SUPPORTING_WM_CHECK | grep -q "window id"'
	xmessage -title vrn-wm-probe "window manager probe" >/dev/null 2>&1 &
	local probe=$!
	wait_until 20 "openbox to show a window" wm_shows vrn-wm-probe
	kill "$probe" 2>/dev/null
	wait "$probe" 2>/dev/null
	wait_until 20 "the probe window to go" xwindow_gone vrn-wm-probe
}

# wm_shows TITLE: wakes the window manager (a property change on the root
# window, which it listens to), then whether the window is shown: under a
# window manager only the manager maps a window.
wm_shows() {
	xprop -root -f _VRN_WM_PROBE 32c -set _VRN_WM_PROBE "$SECONDS" 2>/dev/null
	xwindow_shown "$1"
}

# kill_x: the X server goes away at once.
kill_x() {
	kill -9 "$XVFB_PID" 2>/dev/null
	wait "$XVFB_PID" 2>/dev/null
	XVFB_PID=
}

# xwindow TITLE: the X window id of our window with the title (the first
# one, newest last in the tree), or nothing.
xwindow() {
	local tree try
	# xwininfo gives up when a window goes while it walks the tree; the
	# walk is made again then.
	for try in 1 2 3 4 5; do
		tree=$(xwininfo -root -tree 2>/dev/null) && break
	done
	awk -v t="\"$1\": (" 'index($0, t) { id = $1 } END { if (id) print id }' <<<"$tree"
}
xwindow_shown() { [ -n "$(xwindow "$1")" ] && xwininfo -id "$(xwindow "$1")" | grep -q 'Map State: IsViewable'; }
xwindow_gone() { ! xwindow_shown "$1"; }

# xframe ID: "LEFT TOP WIDTH HEIGHT" of the window on the screen.
xframe() {
	xwininfo -id "$1" | awk '
		/Absolute upper-left X/ { x = $4 } /Absolute upper-left Y/ { y = $4 }
		/^  Width/ { w = $2 } /^  Height/ { h = $2 }
		END { print x, y, w, h }'
}

D() { "$BIN/display" --timeout 20 "$@"; }

# our_pid NAME: the newest process of the name that belongs to this test.
our_pid() {
	local found=
	for p in $(pgrep -x "$1" -U "$(id -u)"); do
		grep -qzs "^VRN_TEST_ROOT=$VRN_TEST_ROOT\$" "/proc/$p/environ" && found=$p
	done
	echo "$found"
}

# kit_frame TITLE: "LEFT TOP WIDTH HEIGHT" in whole pixels of the shown
# window as the kit has it (the display tool's list).
kit_frame() {
	D windows | awk -v t="$1" '$3 == "shown" {
		title = $0; for (i = 1; i <= 8; i++) sub(/^[^ ]+ /, "", title)
		if (title == t) printf "%d %d %d %d\n", int($5), int($6), int($7) - int($5) + 1, int($8) - int($6) + 1 }'
}

# icon_center: the middle of Vrennel's icon on the screen.
icon_center() {
	"$PROBE" center application/x-vnd.Sorvanti-Vrennel
}

# pixel PNG X Y: the colour of one pixel as "R,G,B".
pixel() {
	convert "$1" -format "%[fx:int(255*p{$2,$3}.r)],%[fx:int(255*p{$2,$3}.g)],%[fx:int(255*p{$2,$3}.b)]" info:
}

#!/usr/bin/env bash
# The `display` tool drives another process's headless display: it lists
# its windows, clicks, types, presses keys and saves pictures, and every
# input command returns after the application has handled it.
set -eu
bin="$VRN_BUILD_DIR/bin"
tests="$VRN_BUILD_DIR/tests"
sig=application/x-vnd.Vrennel-DisplayTest
work=$(mktemp -d)
log="$work/app.log"

"$tests/DisplayToolApp" > "$log" 2>&1 &
app=$!
cleanup() {
	kill "$app" 2>/dev/null || true
	wait "$app" 2>/dev/null || true
	rm -rf "$work"
}
trap cleanup EXIT

fail() { echo "FAIL: $*"; echo "--- application log"; cat "$log"; exit 1; }

# Watchdog: the application must come up within ten seconds.
for _ in $(seq 1 100); do
	if "$bin/display" --app "$sig" windows > "$work/windows" 2>/dev/null \
		&& grep -q "Display Test" "$work/windows"; then
		break
	fi
	sleep 0.1
done
grep -q "^0 [0-9]* shown active 50 60 249 159 Display Test$" "$work/windows" \
	|| fail "window list: $(cat "$work/windows")"

"$bin/display" --app "$sig" click 100 100 || fail "click"
grep -q "^down 50 40 buttons 1 clicks 1$" "$log" || fail "first click"
"$bin/display" --app "$sig" click 100 100 --clicks 2 || fail "double click"
grep -q "^down 50 40 buttons 1 clicks 2$" "$log" || fail "double click"
"$bin/display" --app "$sig" press 120 110 --button secondary || fail "press"
"$bin/display" --app "$sig" release 130 110 --button secondary || fail "release"
grep -q "^down 70 50 buttons 2 clicks 1$" "$log" || fail "secondary press"
grep -q "^up 80 50$" "$log" || fail "release"
"$bin/display" --app "$sig" type "ab" || fail "type"
"$bin/display" --app "$sig" key Enter || fail "key"
grep -q "^key 61$" "$log" && grep -q "^key 62$" "$log" \
	&& grep -q "^key 0a$" "$log" || fail "keys"

"$bin/display" --app "$sig" shot "Display Test" "$work/window.png" || fail "shot"
"$bin/display" --app "$sig" shot 0 "$work/window0.png" || fail "shot by index"
"$bin/display" --app "$sig" screen "$work/screen.png" || fail "screen"
for f in window.png window0.png screen.png; do
	head -c 8 "$work/$f" | od -An -tx1 | grep -q "89 50 4e 47 0d 0a 1a 0a" \
		|| fail "$f is not a PNG"
done
cmp -s "$work/window.png" "$work/window0.png" || fail "the two shots differ"
# The last press was secondary: the window is blue. The PNG's IHDR gives
# its size, 200 by 100.
python3 - "$work/window.png" <<'PY' || fail "picture contents"
import struct, sys, zlib
data = open(sys.argv[1], "rb").read()
width, height = struct.unpack(">II", data[16:24])
assert (width, height) == (200, 100), (width, height)
chunks, pos = b"", 8
while pos < len(data):
    length, kind = struct.unpack(">I4s", data[pos:pos + 8])
    if kind == b"IDAT":
        chunks += data[pos + 8:pos + 8 + length]
    pos += 12 + length
raw = zlib.decompress(chunks)
assert data[25] in (2, 6), data[25]   # RGB or RGBA, eight bits a channel
# Whatever the row's filter, the first pixel of the first row is stored
# as it is.
assert raw[1:4] == b"\x00\x00\xff", raw[0:5]
PY

# The views of a window with their screen frames, for finding buttons.
"$bin/display" --app "$sig" views "Display Test" > "$work/views" || fail "views"
grep -q "^0 50 60 249 159 shown (anonymous namespace)::LoggingView logger$" \
	"$work/views" || fail "views: $(cat "$work/views")"
grep -q "^1 60 80 79 99 shown BView corner$" "$work/views" \
	|| fail "views: $(cat "$work/views")"
if "$bin/display" --app "$sig" views "No Such Window" 2> /dev/null; then
	fail "views of a missing window"
fi

# Errors: unknown windows, bad arguments and absent applications.
if "$bin/display" --app "$sig" shot "No Such Window" "$work/x.png" 2> "$work/err"; then
	fail "shot of a missing window succeeded"
fi
grep -q "no such window" "$work/err" || fail "missing window message"
if "$bin/display" --app "$sig" click ten 20 2> /dev/null; then
	fail "bad coordinates accepted"
fi
if "$bin/display" --app application/x-vnd.Nobody windows 2> "$work/err"; then
	fail "absent application answered"
fi
grep -q "no running application" "$work/err" || fail "absent application message"
if "$bin/display" --app "$sig" key NoSuchKey 2> /dev/null; then
	fail "unknown key accepted"
fi
cleanup
trap - EXIT
echo PASS

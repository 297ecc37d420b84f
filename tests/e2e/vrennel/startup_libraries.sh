# Programs that only send messages load no drawing library: Vrennel with an
# option (which links VRNIcon, a BView), hey and message load neither the
# kits' drawing library nor cairo, FreeType or libpng, while the Deskbar,
# which shows the tray, has loaded them on first need. Checked on the
# libraries themselves (what they link, what they leave undefined) and on
# the running processes (the dynamic loader's own record, LD_DEBUG=libs).
source "$(dirname "$0")/lib.sh"

DRAWING='libbe_draw\.so|libcairo|libfreetype|libpng'

note "what the libraries and programs link"
for file in "$B/lib/libbe.so" "$B/lib/libvrennel.so" "$B/lib/libmail.so" \
		"$BIN/Vrennel" "$BIN/hey" "$BIN/message" "$BIN/session"; do
	needed=$(readelf -d "$file" | grep NEEDED)
	[ -n "$needed" ] || fail "readelf found nothing in $file"
	if grep -Eq "$DRAWING" <<<"$needed"; then
		fail "$file links a drawing library: $(grep -E "$DRAWING" <<<"$needed")"
	fi
done
undefined=$(nm -D --undefined-only "$B/lib/libbe.so" | grep -E ' (cairo|FT|png)_')
expect_eq "cairo, FreeType or libpng calls left in libbe" "" "$undefined"
[ -f "$B/lib/libbe_draw.so" ] || fail "no drawing library beside libbe"

start_session
vrennel "$WORK/out" "$WORK/err"
expect_eq "install status" 0 "$VRN_STATUS"

# loaded FILE COMMAND...: the shared objects the loader brought in while the
# command ran (at start and by dlopen), one a line.
loaded() {
	local log=$1; shift
	rm -f "$log".*
	LD_DEBUG=libs LD_DEBUG_OUTPUT="$log" "$@" >"$WORK/cmd.out" 2>"$WORK/cmd.err"
	local status=$?
	cat "$log".* | sed -n 's/.*calling init: //p'
	return $status
}

note "Vrennel --every=900"
libs=$(loaded "$WORK/vrennel-libs" "$BIN/Vrennel" --every=900) \
	|| fail "Vrennel --every=900 failed: $(cat "$WORK/cmd.err")"
grep -q 'libbe\.so' <<<"$libs" || fail "the loader's record lacks libbe: $libs"
if grep -Eq "$DRAWING" <<<"$libs"; then
	fail "Vrennel --every=900 loaded: $(grep -E "$DRAWING" <<<"$libs" | tr '\n' ' ')"
fi
wait_until 30 "the interval stored" property_is check_interval 900

note "hey"
libs=$(loaded "$WORK/hey-libs" "$BIN/hey" application/x-vnd.Be-TSKB ping) \
	|| fail "hey failed: $(cat "$WORK/cmd.err")"
if grep -Eq "$DRAWING" <<<"$libs"; then
	fail "hey loaded: $(grep -E "$DRAWING" <<<"$libs" | tr '\n' ' ')"
fi

note "message"
libs=$(loaded "$WORK/message-libs" "$BIN/message" "$PROPERTY") \
	|| fail "message failed: $(cat "$WORK/cmd.err")"
grep -q check_interval "$WORK/cmd.out" || fail "message printed: $(cat "$WORK/cmd.out")"
if grep -Eq "$DRAWING" <<<"$libs"; then
	fail "message loaded: $(grep -E "$DRAWING" <<<"$libs" | tr '\n' ' ')"
fi

note "the Deskbar, which draws, has the drawing library"
deskbar=$("$BIN/session" status | sed -n 's/^application\/x-vnd.Be-TSKB team //p')
[ -n "$deskbar" ] || fail "no Deskbar in: $("$BIN/session" status)"
grep -q 'libbe_draw\.so' "/proc/$deskbar/maps" \
	|| fail "the Deskbar ($deskbar) did not load libbe_draw.so"
grep -q 'libcairo' "/proc/$deskbar/maps" \
	|| fail "the Deskbar ($deskbar) did not load cairo"
echo PASS

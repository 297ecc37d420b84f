# The check of src/ against the platform's public API (scripts/check-portable):
# the real tree and build pass; a tree or a build that leaves the API fails,
# naming what left it.
set -uo pipefail
B=${VRN_BUILD_DIR:?}
S=${VRN_SOURCE_DIR:?}
CHECK=$S/scripts/check-portable
WORK=$VRN_TEST_ROOT/work
mkdir -p "$WORK"

fail() { echo "FAIL: $*" >&2; exit 1; }

"$CHECK" "$B" >"$WORK/out" 2>&1 || fail "the tree itself fails: $(cat "$WORK/out")"

# refused LABEL EXPECTED ARGS...: the check fails and names EXPECTED.
refused() {
	local label=$1 expected=$2; shift 2
	if "$CHECK" "$B" "$@" >"$WORK/out" 2>&1; then
		fail "$label: passed"
	fi
	grep -qF -- "$expected" "$WORK/out" || fail "$label: does not name $expected: $(cat "$WORK/out")"
}

# What Vrennel's objects call, as the check reads it from the build; a
# list with no kit call in it would make the cases below prove nothing.
"$CHECK" "$B" --list-symbols >"$WORK/symbols" || fail "--list-symbols failed"
grep -q '^BMessage::' "$WORK/symbols" || fail "no kit call listed: $(head -5 "$WORK/symbols")"
"$CHECK" "$B" --symbols "$WORK/symbols" >"$WORK/out" 2>&1 \
	|| fail "the image's own symbols fail: $(cat "$WORK/out")"

for include in '<SessionLog.h>' '<unistd.h>' '<KitPaths.h>' '"KitPaths.h"'; do
	rm -rf "$WORK/src"
	cp -r "$S/src" "$WORK/src"
	printf '#include %s\n' "$include" >>"$WORK/src/property/VRNProperty.cpp"
	refused "including $include" "VRNProperty.cpp" --src "$WORK/src"
	refused "including $include" "$include" --src "$WORK/src"
done

for symbol in 'current_team()' 'getpid@GLIBC_2.2.5' 'BNode::FD() const' \
		'BPrivate::session_log(char const*, ...)' 'open@GLIBC_2.2.5' \
		'__open64_chk@GLIBC_2.7'; do
	{ cat "$WORK/symbols"; printf '%s\n' "$symbol"; } >"$WORK/more"
	refused "calling $symbol" "(${symbol})" --symbols "$WORK/more"
done
echo PASS

#!/usr/bin/env bash
# The message tool: prints the committed fixture exactly as expected, and
# refuses files that are not flattened messages with exit status 2 and a
# reason on standard error.
set -u
tool="$VRN_BUILD_DIR/bin/message"
fixtures="$VRN_SOURCE_DIR/tests/kits/tools/message/fixtures"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

fail() {
	echo "FAIL: $*" >&2
	failures=$((failures + 1))
}

# The fixture prints line for line as recorded.
if ! "$tool" "$fixtures/sample.msg" >"$work/out" 2>"$work/err"; then
	fail "fixture: exit status $?"
fi
diff -u "$fixtures/sample.txt" "$work/out" || fail "fixture: output differs"
[ -s "$work/err" ] && fail "fixture: unexpected standard error: $(cat "$work/err")"

# Standard input works the same way.
"$tool" - <"$fixtures/sample.msg" >"$work/stdin-out" || fail "stdin: exit status $?"
cmp -s "$work/out" "$work/stdin-out" || fail "stdin: output differs"

# Not a message: exit 2, nothing on standard output, the reason on stderr.
expect_refusal() {
	local label=$1 file=$2 reason=$3
	"$tool" "$file" >"$work/out" 2>"$work/err"
	local status=$?
	[ "$status" -eq 2 ] || fail "$label: exit status $status, expected 2"
	[ -s "$work/out" ] && fail "$label: printed to standard output"
	grep -q "not a flattened message: $reason" "$work/err" \
		|| fail "$label: standard error was: $(cat "$work/err")"
}

printf 'just some text\n' >"$work/text"
expect_refusal "text file" "$work/text" "bad magic"
: >"$work/empty"
expect_refusal "empty file" "$work/empty" "truncated"
head -c 100 "$fixtures/sample.msg" >"$work/cut"
expect_refusal "cut message" "$work/cut" "truncated"
cat "$fixtures/sample.msg" "$fixtures/sample.msg" >"$work/twice"
expect_refusal "two messages" "$work/twice" "total size does not match"

# Usage errors and unreadable files are not "not a message".
"$tool" >/dev/null 2>&1
[ $? -eq 1 ] || fail "no argument: expected exit status 1"
"$tool" "$work/missing" >/dev/null 2>"$work/err"
[ $? -eq 1 ] || fail "missing file: expected exit status 1"
grep -q "No such file" "$work/err" || fail "missing file: $(cat "$work/err")"

if [ "$failures" -ne 0 ]; then
	echo "$failures failure(s)" >&2
	exit 1
fi
echo "message tool: all checks passed"

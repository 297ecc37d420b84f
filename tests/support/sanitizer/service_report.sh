# A service the roster starts detached has /dev/null for standard error, so
# a sanitizer that ends it used to leave no word anywhere: the test saw a
# Deskbar gone and nothing else. The harness sends every report to a file of
# the test's own (tests/support/isolate); here the Deskbar is ended by a
# fault the sanitizer reports, and the report must be there.
set -uo pipefail
S=${VRN_SOURCE_DIR:?VRN_SOURCE_DIR is not set}
B=${VRN_BUILD_DIR:?VRN_BUILD_DIR is not set}
source "$S/tests/support/checks.sh"

if ! grep -q '^VRN_SANITIZE:STRING=.' "$B/CMakeCache.txt"; then
	echo "SKIP: a build without sanitizers writes no reports"
	exit 0
fi

trap '"$B/bin/session" stop >/dev/null 2>&1' EXIT
"$B/bin/session" start >"$VRN_TEST_ROOT/start.out" 2>&1 \
	|| fail "session start: $(cat "$VRN_TEST_ROOT/start.out")"
team=$("$B/bin/session" status | sed -n 's|^application/x-vnd.Be-TSKB team ||p')
[ -n "$team" ] || fail "no Deskbar runs: $("$B/bin/session" status)"
kill -SEGV "$team"
report=$VRN_TEST_ROOT/sanitizer/report.$team
wait_until 30 "the Deskbar's report in $report" \
	grep -q "Sanitizer: SEGV" "$report"
# The fault was this test's own doing; its report is not the harness's to
# print.
rm -f "$report"
echo PASS

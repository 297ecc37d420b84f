# With the Deskbar stopped, every launch says so on standard error and exits
# with status 1 (2 when an option was also wrong), prints only what the
# options print, and leaves the stored settings alone.
source "$(dirname "$0")/lib.sh"

start_session
vrennel "$WORK/out" "$WORK/err" --every=300
expect_eq "status" 0 "$VRN_STATUS"
wait_until 20 "check_interval 300" property_is check_interval 300
stop_session
cp "$PROPERTY" "$WORK/property.before"
usage_text >"$WORK/usage"

stopped_case() {
	local label=$1 status=$2 output=$3; shift 3
	note "$label"
	vrennel "$WORK/out" "$WORK/err" "$@"
	expect_eq "$label: status" "$status" "$VRN_STATUS"
	expect_eq "$label: standard output" "$output" "$(cat "$WORK/out")"
	grep -q "Deskbar is not running" "$WORK/err" \
		|| fail "$label: standard error does not name the cause: $(cat "$WORK/err")"
	expect_eq "$label: lines on standard error" 1 "$(grep -c . "$WORK/err")"
	cmp -s "$PROPERTY" "$WORK/property.before" \
		|| fail "$label: the property file changed"
}
stopped_case "no options" 1 ""
stopped_case "--every=900 --check" 1 "" --every=900 --check
stopped_case "--help" 1 "$(cat "$WORK/usage")" --help
stopped_case "--every=abc --check" 2 'invalid value "abc" for every.' \
	--every=abc --check

note "the settings are still there when the session comes back"
start_session
"$PROBE" wait-count 1 || fail "the Deskbar did not rebuild the icon"
expect_eq "check_interval" 300 "$(property_int check_interval)"
echo PASS

# With the Deskbar stopped, every launch that wants something of it says so
# on standard error and exits with status 1 (2 when an option was also
# wrong), prints only what the options print, and leaves the stored settings
# alone. The usage text alone wants nothing of it: status 0, nothing on
# standard error, with or without a session.
source "$(dirname "$0")/lib.sh"

note "--help before any session ever ran"
vrennel "$WORK/out" "$WORK/err" --help
expect_eq "--help without a session: status" 0 "$VRN_STATUS"
expect_eq "--help without a session: standard output" "$(usage_text)" \
	"$(cat "$WORK/out")"
expect_eq "--help without a session: standard error" "" "$(cat "$WORK/err")"

start_session
vrennel "$WORK/out" "$WORK/err" --every=300
expect_eq "status" 0 "$VRN_STATUS"
wait_until 20 "check_interval 300" property_is check_interval 300
stop_session
cp "$PROPERTY" "$WORK/property.before"
usage_text >"$WORK/usage"

# stopped_case LABEL STATUS OUTPUT ERROR_LINES ARGS...
stopped_case() {
	local label=$1 status=$2 output=$3 lines=$4; shift 4
	note "$label"
	vrennel "$WORK/out" "$WORK/err" "$@"
	expect_eq "$label: status" "$status" "$VRN_STATUS"
	expect_eq "$label: standard output" "$output" "$(cat "$WORK/out")"
	if [ "$lines" -gt 0 ]; then
		grep -q "Deskbar is not running" "$WORK/err" \
			|| fail "$label: standard error does not name the cause: $(cat "$WORK/err")"
	fi
	expect_eq "$label: lines on standard error" "$lines" "$(grep -c . "$WORK/err")"
	cmp -s "$PROPERTY" "$WORK/property.before" \
		|| fail "$label: the property file changed"
}
stopped_case "no options" 1 "" 1
stopped_case "--every=900 --check" 1 "" 1 --every=900 --check
stopped_case "--help" 0 "$(cat "$WORK/usage")" 0 --help
stopped_case "-h" 0 "$(cat "$WORK/usage")" 0 -h
stopped_case "--help --check" 1 "$(cat "$WORK/usage")" 1 --help --check
stopped_case "--every=abc --check" 2 'invalid value "abc" for every.' 1 \
	--every=abc --check
stopped_case "--every=abc" 2 'invalid value "abc" for every.' 1 --every=abc

note "the settings are still there when the session comes back"
start_session
"$PROBE" wait-count 1 || fail "the Deskbar did not rebuild the icon"
expect_eq "check_interval" 300 "$(property_int check_interval)"
echo PASS

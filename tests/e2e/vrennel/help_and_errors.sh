# --help with --check, -hc, and the errors getopt_long finds: what is
# printed, what is sent, and the exit status.
source "$(dirname "$0")/lib.sh"

start_pop3 "alice:apw"
deliver alice 1
start_session
vrennel "$WORK/out" "$WORK/err"
new_account Alice
set_mail_service alice apw
usage_text >"$WORK/usage"

check_case() {
	local label=$1; shift
	local before
	before=$(logins alice)
	note "$label"
	vrennel "$WORK/out" "$WORK/err" "$@"
	expect_eq "$label: status" 0 "$VRN_STATUS"
	cmp -s "$WORK/out" "$WORK/usage" \
		|| fail "$label: the usage text differs: $(diff "$WORK/usage" "$WORK/out")"
	wait_until 60 "$label: a check" logins_above alice "$before"
}
check_case "--help --check" --help --check
check_case "-hc" -hc

# refused_case LABEL STATUS OUTPUT ARGS...: prints OUTPUT, exits with STATUS
# and starts no check.
refused_case() {
	local label=$1 status=$2 output=$3; shift 3
	local before
	before=$(logins alice)
	note "$label"
	vrennel "$WORK/out" "$WORK/err" "$@"
	expect_eq "$label: status" "$status" "$VRN_STATUS"
	expect_eq "$label: standard output" "$output" "$(cat "$WORK/out")"
	settle_looper
	expect_eq "$label: logins" "$before" "$(logins alice)"
}
refused_case "--check=x" 2 "unknown option." --check=x
grep -q "check" "$WORK/err" || fail "getopt_long said nothing: $(cat "$WORK/err")"
refused_case "--every without a value" 2 "unknown option." --every
refused_case "--help alone" 0 "$(cat "$WORK/usage")" --help
refused_case "an unknown option" 2 "unknown option." --verbose

note "numbers"
vrennel "$WORK/out" "$WORK/err" --every=abc
expect_eq "--every=abc: status" 2 "$VRN_STATUS"
expect_eq "--every=abc: output" 'invalid value "abc" for every.' "$(cat "$WORK/out")"
vrennel "$WORK/out" "$WORK/err" --every=90s --begin=-5 --end=99999999999
expect_eq "status" 0 "$VRN_STATUS"
# Each option is a message of its own to the running Vrennel, stored in
# turn: the last one stored means the others are too.
wait_until 20 "check_end_time stored" property_is check_end_time 2147483647
expect_eq "check_interval" 90 "$(property_int check_interval)"
expect_eq "check_begin_time" -5 "$(property_int check_begin_time)"
echo PASS

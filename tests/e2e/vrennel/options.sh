# --every=300, an unknown schedule word and --check, in this order: 300 is
# stored, the invalid-value line is printed, then every account is checked
# (seen in the property file, standard output, Dovecot's log and the
# session log), and the exit status says an option was wrong.
source "$(dirname "$0")/lib.sh"

start_pop3 "alice:apw"
deliver alice 2
start_session
vrennel "$WORK/out" "$WORK/err"
expect_eq "install status" 0 "$VRN_STATUS"
new_account Alice
set_mail_service alice apw

logins_before=$(logins alice)
sounds_before=$(count_log "sound: New E-mail")
days_before=$(property_int check_days)

note "--every=300 --schedule=sometimes --check"
vrennel "$WORK/out" "$WORK/err" --every=300 --schedule=sometimes --check
expect_eq "status" 2 "$VRN_STATUS"
expect_eq "standard output" 'invalid value "sometimes" for schedule.' \
	"$(cat "$WORK/out")"
expect_eq "standard error" "" "$(cat "$WORK/err")"

wait_until 60 "alice checked" logins_above alice "$logins_before"
# The looper stored the interval before it began the check, so the file
# holds it by the time the server saw the login.
expect_eq "check_interval when the check ran" 300 "$(property_int check_interval)"
expect_eq "check_days untouched" "$days_before" "$(property_int check_days)"
wait_until 30 "the New E-mail sound" log_above "sound: New E-mail" "$sounds_before"
expect_eq "alice's logins for one check" $((logins_before + 1)) "$(logins alice)"

note "a valid schedule word and a plain check"
vrennel "$WORK/out" "$WORK/err" --schedule=weekdays -c
expect_eq "status" 0 "$VRN_STATUS"
expect_eq "standard output" "" "$(cat "$WORK/out")"
wait_until 60 "alice checked again" logins_above alice $((logins_before + 1))
expect_eq "check_days" 1 "$(property_int check_days)"
echo PASS

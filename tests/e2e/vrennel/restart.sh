# The Deskbar rebuilt from its stored archive after a restart keeps the icon
# once, and the icon keeps every account and setting: running Vrennel again
# adds nothing, and a check still checks both accounts.
source "$(dirname "$0")/lib.sh"

start_pop3 "alice:apw bob:bpw"
deliver alice 1
deliver bob 1
start_session
vrennel "$WORK/out" "$WORK/err"
expect_eq "install status" 0 "$VRN_STATUS"

# Each new account starts as a copy of the mail service's settings and
# becomes the active one; the service's settings are then changed for it.
new_account Alice
set_mail_service alice apw
new_account Bob
set_mail_service bob bpw

vrennel "$WORK/out" "$WORK/err" --every=300 --schedule=weekdays --begin=28800 \
	--end=64800 --check
expect_eq "status" 0 "$VRN_STATUS"
wait_until 60 "alice checked" logins_above alice 0
wait_until 60 "bob checked" logins_above bob 0
settle_looper
property_dump >"$WORK/property.before"

note "restart of the session's Deskbar"
stop_session
start_session
"$PROBE" wait-count 1 || fail "the Deskbar did not rebuild the icon"
vrennel "$WORK/out" "$WORK/err"
expect_eq "status of the launch after the restart" 0 "$VRN_STATUS"
expect_eq "items" 1 "$("$PROBE" count)"
property_dump >"$WORK/property.after"
cmp -s "$WORK/property.before" "$WORK/property.after" \
	|| fail "the settings changed: $(diff "$WORK/property.before" "$WORK/property.after")"
expect_eq "accounts" "Alice Bob" "$(property_strings account | tr '\n' ' ' | sed 's/ $//')"
expect_eq "check_days" 1 "$(property_int check_days)"
expect_eq "check_interval" 300 "$(property_int check_interval)"
expect_eq "check_begin_time" 28800 "$(property_int check_begin_time)"
expect_eq "check_end_time" 64800 "$(property_int check_end_time)"

note "both accounts are still checked"
alice=$(logins alice)
bob=$(logins bob)
deliver alice 1
vrennel "$WORK/out" "$WORK/err" --check
wait_until 60 "alice checked" logins_above alice "$alice"
wait_until 60 "bob checked" logins_above bob "$bob"
echo PASS

# The Deskbar killed with SIGKILL while the check cycle has lent the mail
# service another account's login: accounts A, B and C with C active, the
# Deskbar killed while B (a slow login) is being checked. When the session
# comes back, the mail service holds C's login again as soon as the icon is
# back, before any command; a check then checks all three, and every account
# keeps its own login.
source "$(dirname "$0")/lib.sh"

start_pop3 "alice:apw bob:bpw carol:cpw" "bob:4"
start_session
vrennel "$WORK/out" "$WORK/err"
expect_eq "install status" 0 "$VRN_STATUS"
new_account A
set_mail_service alice apw
new_account B
set_mail_service bob bpw
new_account C
set_mail_service carol cpw
settle_looper
OWN="A alice apw B bob bpw C carol cpw"

note "a check, killed while B's login is in flight"
alice=$(logins alice)
slow=$(slow_logins)
vrennel "$WORK/out" "$WORK/err" --check
expect_eq "check status" 0 "$VRN_STATUS"
wait_until 30 "bob's login to begin" slow_logins_above "$slow"
# The moment the fault needs: the service holds B's login, lent by the cycle.
report=$("$LOGINS")
grep -q "^service bob bpw " <<<"$report" \
	|| fail "the service does not hold B's login during its check: $(tr '\n' ';' <<<"$report")"
expect_eq "alice checked before bob" "$((alice + 1))" "$(logins alice)"
deskbar=$(team_of "$DESKBAR_SIGNATURE")
[ -n "$deskbar" ] || fail "no Deskbar team"
kill_hard "$deskbar"

note "the session again"
start_session
"$PROBE" wait-count 1 || fail "the Deskbar did not rebuild the icon"
# The icon's looper has started: the service holds C's login again already.
expect_logins "$OWN" C

note "a check after the crash checks every account with its own login"
# mail_daemon still finishes the check it was asked for before the crash.
wait_until 30 "bob's interrupted check to end" logins_above bob 0
alice=$(logins alice)
bob=$(logins bob)
carol=$(logins carol)
vrennel "$WORK/out" "$WORK/err" --check
expect_eq "check status" 0 "$VRN_STATUS"
wait_until 60 "carol checked" logins_above carol "$carol"
settle_looper
expect_eq "alice's logins" "$((alice + 1))" "$(logins alice)"
expect_eq "bob's logins" "$((bob + 1))" "$(logins bob)"
expect_eq "carol's logins" "$((carol + 1))" "$(logins carol)"
expect_logins "$OWN" C
echo PASS

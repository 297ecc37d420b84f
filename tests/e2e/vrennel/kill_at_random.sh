# SIGKILL at random moments of switches, saves and check cycles: each round
# starts a few commands (a check, a switch to a random account, a changed
# interval), kills the Deskbar, mail_daemon or the Vrennel process that is
# sending after a random delay, brings the session back and checks that every
# account keeps its own login, that no loan is left and that the mail service
# holds the active account's login. A killed Deskbar must have given the
# service back as soon as its icon is rebuilt, before any command.
#
# Two of the three logins are slow (pop3-server --slow), so that a cycle
# spends most of its time with a login lent to the service. The rounds and
# the time are bounded; the seed is printed with every failure and may be
# given again in VRN_KILL_SEED (VRN_KILL_ROUNDS sets the count of rounds).
source "$(dirname "$0")/lib.sh"

SEED=${VRN_KILL_SEED:-$(( $(date +%s%N) % 1000000 ))}
RANDOM=$SEED
ROUNDS=${VRN_KILL_ROUNDS:-24}
BUDGET=240
ROUND=setup
PLAN=
fail() {
	echo "FAIL (seed $SEED, round $ROUND: $PLAN): $*" >&2
	exit 1
}
echo "seed $SEED"

start_pop3 "alice:apw bob:bpw carol:cpw" "alice:0.6 bob:1.2"
start_session
vrennel "$WORK/out" "$WORK/err"
expect_eq "install status" 0 "$VRN_STATUS"
new_account A
set_mail_service alice apw
new_account B
set_mail_service bob bpw
new_account C
set_mail_service carol cpw
OWN="A alice apw B bob bpw C carol cpw"
# A first check stores C's settings, which the dialog's copy of B's held
# until now.
carol=$(logins carol)
vrennel "$WORK/out" "$WORK/err" --check
wait_until 60 "the first check" logins_above carol "$carol"
settle_looper
expect_logins "$OWN" C

ACCOUNTS=(A B C)
VICTIMS=(Deskbar mail_daemon Deskbar Vrennel Deskbar)
lent_kills=0
started=$SECONDS

for ((ROUND = 1; ROUND <= ROUNDS; ROUND++)); do
	if [ $((SECONDS - started)) -ge $BUDGET ]; then
		note "time is up after $((ROUND - 1)) rounds"
		break
	fi
	# One to three commands, at least one of them a check.
	ops=()
	count=$((1 + RANDOM % 3))
	for ((i = 0; i < count; i++)); do
		case $((RANDOM % 4)) in
			0 | 1) ops+=(check) ;;
			2) ops+=("switch:${ACCOUNTS[RANDOM % 3]}") ;;
			3) ops+=("save:$((300 + RANDOM % 600))") ;;
		esac
	done
	[[ " ${ops[*]} " == *" check "* ]] || ops+=(check)
	victim=${VICTIMS[RANDOM % ${#VICTIMS[@]}]}
	# Vrennel only sends and ends within a few hundred milliseconds.
	delay=$((RANDOM % 2500))
	[ "$victim" = Vrennel ] && delay=$((RANDOM % 300))
	PLAN="${ops[*]}, then $victim killed after ${delay} ms"
	note "round $ROUND: $PLAN"

	jobs_started=()
	sender=
	for op in "${ops[@]}"; do
		case $op in
			check)
				"$BIN/Vrennel" --check >/dev/null 2>&1 &
				sender=$!
				;;
			switch:*)
				"$PROBE" send Bsaa "${op#switch:}" >/dev/null 2>&1 &
				;;
			save:*)
				"$BIN/Vrennel" --every="${op#save:}" >/dev/null 2>&1 &
				sender=$!
				;;
		esac
		jobs_started+=($!)
	done
	sleep "$(printf '0.%03d' "$delay")"

	report=$("$LOGINS" 2>/dev/null)
	active=$(printf '%s\n' "$report" | sed -n 's/^active //p')
	own=$(printf '%s\n' "$report" | sed -n "s/^account $active \([^ ]* [^ ]*\) .*/\1/p")
	held=$(printf '%s\n' "$report" | sed -n 's/^service \([^ ]* [^ ]*\) .*/\1/p')
	case $victim in
		Deskbar | mail_daemon)
			signature=$DESKBAR_SIGNATURE
			[ "$victim" = mail_daemon ] && signature=$MAIL_DAEMON_SIGNATURE
			team=$(team_of "$signature")
			[ -n "$team" ] || fail "no $victim team to kill"
			kill_hard "$team"
			if [ "$victim" = Deskbar ] && [ -n "$held" ] && [ "$held" != "$own" ]; then
				lent_kills=$((lent_kills + 1))
				note "the service held $held, not the active $active's login"
			fi
			;;
		Vrennel)
			if [ -n "$sender" ] && ! gone "$sender"; then
				kill_hard "$sender"
			fi
			;;
	esac

	# The commands end by themselves: their sends are bounded in time.
	for job in "${jobs_started[@]}"; do
		wait_until 60 "command $job to end" gone "$job"
		wait "$job" 2>/dev/null
	done

	start_session
	"$PROBE" wait-count 1 30 || fail "the Deskbar did not rebuild the icon"
	if [ "$victim" = Deskbar ]; then
		# Nothing was sent to the new Deskbar yet: its looper's start alone
		# gave the service back.
		expect_logins "$OWN" ""
	fi
	settle_looper
	expect_logins "$OWN" ""
done

note "$lent_kills Deskbar kills came while a login was lent"
echo PASS

#!/usr/bin/env bash
# The fleet playbook (contrib/ansible) run by ansible-playbook against two "sites" on this
# machine (the local connection: no ssh, no network), inside the private network namespace,
# each site with its own simulated cameras on its own addresses, its own journals and settings,
# and the built executable as the role's given executable, at a scaled clock.
#
# Site A is given its camera list: one camera to upgrade, one already current, and one that an
# earlier batch left behind (killed once the camera had its firmware), which the role recovers
# before the batch. Site B finds its cameras by discovery (only its simulator answers the
# broadcast) and has one that comes back on its old version, so it fails, without stopping
# site A. The runs, in order:
#   1. quor_upgrade_parallel=65: refused before anything runs, with a message that says why;
#   2. check mode: nothing flashed, each site's line says what would happen to each camera;
#   3. the real run: reports on the controller, site B failed its host alone, site A recovered;
#   4. site A again: every camera current, changed=0.
# The password appears nowhere in Ansible's output and is written nowhere on the "site PCs"
# (their work folders, reports, async job results and module files).
# Usage: fleet-playbook-test.sh QUOR_UPGRADE CAMERA_SIM PLAYBOOK_DIR
set -euo pipefail
tool=$1 sim=$2 playbooks=$3
command -v ansible-playbook >/dev/null || { echo "ansible-playbook is missing (scripts/setup installs ansible-core)"; exit 1; }

work=$(mktemp -d /tmp/quor-fleet-playbook-XXXXXX)
sims=()
cleanup() {
  for pid in "${sims[@]}"; do kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null; done
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAILED: $*"; exit 1; }

password='Fl33t-s3cret!'
export QUOR_TIME_SCALE=0.01
"$sim" --quiet --no-discovery \
  --camera "host=127.0.70.2,password=$password" \
  --camera "host=127.0.70.3,password=$password,version=1.11" \
  --camera "host=127.0.70.4,password=$password" >"$work/sim-a.log" 2>&1 &
sims+=($!)
"$sim" --quiet \
  --camera "host=127.0.71.2,password=$password" \
  --camera "host=127.0.71.3,password=$password,fault=stay-old" >"$work/sim-b.log" 2>&1 &
sims+=($!)
for log in sim-a.log sim-b.log; do
  for _ in $(seq 100); do grep -q '127.0.7[01].3' "$work/$log" && break; sleep 0.1; done
  grep -q '127.0.7[01].3' "$work/$log" || fail "a camera simulator did not start: $(cat "$work/$log")"
done

# The version a simulated camera reports, empty while it does not answer.
version_of() {
  curl -s --max-time 2 -d inq=system "http://$1/command/inquiry.cgi" |
    sed -n 's/.*SoftVersion=\([^&]*\).*/\1/p'
}

# Each site's own journals and saved settings, as on two different PCs.
for site in site-a site-b; do mkdir -p "$work/$site-state" "$work/$site-settings"; done
env_of() { echo "{QUOR_TIME_SCALE: '0.01', XDG_STATE_HOME: $work/$1-state, ProgramFiles: $work/$1-settings}"; }

# An earlier batch on site A, killed once 127.0.70.4 had its whole firmware: the camera goes on
# without it and comes back on 1.11 with its factory settings; its own are in the journal.
printf '127.0.70.4\n' >"$work/interrupted.txt"
printf '%s\n' "$password" >"$work/interrupted-password"
chmod 600 "$work/interrupted-password"
XDG_STATE_HOME=$work/site-a-state ProgramFiles=$work/site-a-settings \
  "$tool" --batch "$work/interrupted.txt" --user admin --password-file "$work/interrupted-password" \
  --retain >"$work/interrupted.out" 2>&1 &
batch=$!
for _ in $(seq 1200); do grep -q '127.0.70.4 Overwriting' "$work/interrupted.out" && break; sleep 0.05; done
grep -q '127.0.70.4 Overwriting' "$work/interrupted.out" ||
  fail "the earlier batch never reached Overwriting: $(cat "$work/interrupted.out")"
kill -KILL "$batch"
wait "$batch" 2>/dev/null || true
rm -f "$work/interrupted-password"
for _ in $(seq 600); do [[ $(version_of 127.0.70.4) == 1.11 ]] && break; sleep 0.1; done
[[ $(version_of 127.0.70.4) == 1.11 ]] || fail "127.0.70.4 did not come back on 1.11"

printf '127.0.70.2\n127.0.70.3\n127.0.70.4\n' >"$work/site-a.txt"
cat >"$work/inventory.yml" <<INVENTORY
sites:
  hosts:
    site-a:
      quor_upgrade_camera_list: $work/site-a.txt
      quor_upgrade_work_dir: $work/site-a
      quor_upgrade_environment: $(env_of site-a)
    site-b:
      quor_upgrade_work_dir: $work/site-b
      quor_upgrade_environment: $(env_of site-b)
  vars:
    ansible_connection: local
    ansible_python_interpreter: /usr/bin/python3
    quor_upgrade_executable: $tool
    quor_upgrade_parallel: 2
    quor_upgrade_report_dir: $work/reports
    quor_upgrade_time_limit: 600
    quor_upgrade_poll_interval: 1
INVENTORY
# What a vault would hold.
cat >"$work/vars.yml" <<VARS
quor_upgrade_password: "$password"
VARS

# Runs the playbook with extra arguments; its output in $work/<name>.out, its status in $status.
run() {
  local name=$1
  shift
  set +e
  ANSIBLE_HOME=$work/ansible-home ANSIBLE_LOCAL_TEMP=$work/ansible-tmp \
  ANSIBLE_REMOTE_TEMP=$work/remote-tmp ANSIBLE_ASYNC_DIR=$work/async ANSIBLE_NOCOLOR=1 \
  ANSIBLE_RETRY_FILES_ENABLED=0 ANSIBLE_GALAXY_DISABLE_GPG_VERIFY=1 \
    timeout 600 ansible-playbook -i "$work/inventory.yml" -e "@$work/vars.yml" \
    -vvv "$@" "$playbooks/site.yml" >"$work/$name.out" 2>&1
  status=$?
  set -e
  echo "===== ansible-playbook $* ($name): exit status $status"
  cat "$work/$name.out"
}
recap() { grep -E "^$1 +: ok=" "$work/$2.out" || echo "no recap for $1"; }

# 1. A value outside its range stops the run at once, saying which and why (not "censored").
run refused -e quor_upgrade_parallel=65 --limit site-a
[[ $status -ne 0 ]] || fail "quor_upgrade_parallel=65 was taken"
grep -Eq 'quor_upgrade_parallel.*got: 65' "$work/refused.out" ||
  fail "the refusal does not name quor_upgrade_parallel and its value"
if grep -q 'censored' "$work/refused.out"; then fail "the refusal is censored"; fi
[[ ! -e $work/site-a/report.json ]] || fail "a batch ran although the settings were refused"

# 2. Check mode: nothing flashed, nothing recovered, and each site says what would happen.
run check --check
[[ $(version_of 127.0.70.2) == 1.10 ]] || fail "check mode flashed 127.0.70.2"
[[ $(version_of 127.0.71.2) == 1.10 ]] || fail "check mode flashed 127.0.71.2"
grep -q 'site-a (check mode): 127.0.70.2 Would upgrade; 127.0.70.3 Would skip: already on 1.11' \
  "$work/check.out" || fail "check mode: site A's line does not say what would happen"
grep -q 'site-b (check mode): .*127.0.71.2 Would upgrade' "$work/check.out" ||
  fail "check mode: site B (discovered) does not say what would happen"
[[ ! -e $work/reports/site-a.json && ! -e $work/site-a/report.json ]] ||
  fail "check mode wrote a report"

# 3. The real run. A site failed, so the run says so; site A went through, site B failed its
# host alone.
run real
[[ $status -ne 0 ]] || fail "ansible-playbook succeeded although site B failed"
recap site-a real | grep -Eq 'changed=[1-9][0-9]* +unreachable=0 +failed=0' ||
  fail "site A did not go through with its changes counted: $(recap site-a real)"
recap site-b real | grep -Eq 'unreachable=0 +failed=1' || fail "site B did not fail its host"
grep -q 'site-a: exit status 0, 3 cameras (1 completed, 2 skipped); recovery: 1 restored' \
  "$work/real.out" || fail "no summary for site A, or its recovery is not in it"
grep -q 'site-b: exit status 1, 2 cameras (1 completed, 1 failed); recovery: nothing to recover' \
  "$work/real.out" || fail "no summary for site B"
grep -q 'not settled: 127.0.71.3' "$work/real.out" || fail "site B's failure does not name its camera"

# Both reports are on the controller's side, whole, and say what became of each camera.
for site in site-a site-b; do
  [[ -s $work/reports/$site.json ]] || fail "the report of $site did not reach the controller"
done
/usr/bin/python3 - "$work/reports" <<'CHECK' || fail "the reports do not say what happened"
import json, sys
reports = sys.argv[1]
outcomes = {}
for site in ("site-a", "site-b"):
    with open(f"{reports}/{site}.json") as f:
        report = json.load(f)
    assert report["run"]["ended"], site
    assert report["run"]["options"]["skip_current"] is True, site
    for camera in report["cameras"]:
        address = camera["address"].split(":")[0]
        outcomes[address] = camera["outcome"]
expected = {"127.0.70.2": "completed", "127.0.70.3": "skipped", "127.0.70.4": "skipped",
            "127.0.71.2": "completed", "127.0.71.3": "failed"}
assert outcomes == expected, outcomes
CHECK

# Site B's list is what its discovery found.
[[ $(cat "$work/site-b/cameras.txt") == $'127.0.71.2\n127.0.71.3' ]] ||
  fail "site B's discovered list: $(cat "$work/site-b/cameras.txt")"

# 4. Site A again: its cameras are all current and nothing is left to recover.
run again --limit site-a
[[ $status -eq 0 ]] || fail "the second run of site A failed"
recap site-a again | grep -Eq 'changed=0 +unreachable=0 +failed=0' ||
  fail "the second run of site A changed something: $(recap site-a again)"
grep -q 'site-a: exit status 0, 3 cameras (3 skipped); recovery: nothing to recover' \
  "$work/again.out" || fail "no summary for site A's second run"

# The password was never shown, and never written on a site PC: neither in the work folders
# and reports, nor in the results of the async jobs, nor in a module file left behind.
for out in refused check real again; do
  if grep -qF "$password" "$work/$out.out"; then fail "the password appears in Ansible's output ($out)"; fi
done
if grep -rqF "$password" "$work/site-a" "$work/site-b" "$work/reports" "$work/async" \
     "$work/remote-tmp" "$work/site-a-state" "$work/site-b-state" 2>/dev/null; then
  fail "the password was written on a site PC"
fi
[[ -d $work/async ]] || fail "the batch did not run as an async job"
echo "PASSED"

#!/usr/bin/env bash
# The fleet playbook (contrib/ansible) run by ansible-playbook against two "sites" on this
# machine (the local connection: no ssh, no network), inside the private network namespace,
# each site with its own simulated cameras on its own addresses and the built executable as the
# role's given executable, at a scaled clock. Site A is given its camera list and settles (one
# camera upgraded, one already current and skipped); site B finds its cameras by discovery (only
# its simulator answers the broadcast) and has one that comes back on its old version, so it
# fails, without stopping site A. Checks: both reports reached the controller and say so, the failed
# site failed its host only, and the password appears nowhere in Ansible's output.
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
  --camera "host=127.0.70.3,password=$password,version=1.11" >"$work/sim-a.log" 2>&1 &
sims+=($!)
"$sim" --quiet \
  --camera "host=127.0.71.2,password=$password" \
  --camera "host=127.0.71.3,password=$password,fault=stay-old" >"$work/sim-b.log" 2>&1 &
sims+=($!)
for log in sim-a.log sim-b.log; do
  for _ in $(seq 100); do grep -q '127.0.7[01].3' "$work/$log" && break; sleep 0.1; done
  grep -q '127.0.7[01].3' "$work/$log" || fail "a camera simulator did not start: $(cat "$work/$log")"
done

printf '127.0.70.2\n127.0.70.3\n' >"$work/site-a.txt"
cat >"$work/inventory.ini" <<INVENTORY
[sites]
site-a quor_upgrade_camera_list=$work/site-a.txt quor_upgrade_work_dir=$work/site-a
site-b quor_upgrade_work_dir=$work/site-b

[sites:vars]
ansible_connection=local
ansible_python_interpreter=/usr/bin/python3
quor_upgrade_executable=$tool
quor_upgrade_parallel=2
quor_upgrade_report_dir=$work/reports
INVENTORY
# What a vault would hold; the environment keeps saved settings in the test's folder.
cat >"$work/vars.yml" <<VARS
quor_upgrade_password: "$password"
quor_upgrade_environment:
  QUOR_TIME_SCALE: "0.01"
  ProgramFiles: "$work/settings"
  XDG_STATE_HOME: "$work/state"
VARS

set +e
ANSIBLE_HOME=$work/ansible-home ANSIBLE_LOCAL_TEMP=$work/ansible-tmp ANSIBLE_NOCOLOR=1 \
ANSIBLE_RETRY_FILES_ENABLED=0 ANSIBLE_GALAXY_DISABLE_GPG_VERIFY=1 \
  timeout 600 ansible-playbook -i "$work/inventory.ini" -e "@$work/vars.yml" \
  -vvv "$playbooks/site.yml" >"$work/ansible.out" 2>&1
status=$?
set -e
cat "$work/ansible.out"

# A site failed, so the run says so; site A went through, site B failed its host alone.
[[ $status -ne 0 ]] || fail "ansible-playbook succeeded although site B failed"
grep -Eq '^site-a +: ok=[0-9]+ +changed=[0-9]+ +unreachable=0 +failed=0' "$work/ansible.out" ||
  fail "site A did not go through"
grep -Eq '^site-b +: ok=[0-9]+ +changed=[0-9]+ +unreachable=0 +failed=1' "$work/ansible.out" ||
  fail "site B did not fail its host"
grep -q 'site-a: exit status 0, 2 cameras (1 completed, 1 skipped)' "$work/ansible.out" ||
  fail "no summary for site A"
grep -q 'site-b: exit status 1, 2 cameras (1 completed, 1 failed)' "$work/ansible.out" ||
  fail "no summary for site B"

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
        outcomes[camera["address"]] = camera["outcome"]
expected = {"127.0.70.2": "completed", "127.0.70.3": "skipped",
            "127.0.71.2": "completed", "127.0.71.3": "failed"}
assert outcomes == expected, outcomes
CHECK

# Site B's list is what its discovery found.
[[ $(sort "$work/site-b/cameras.txt") == $'127.0.71.2\n127.0.71.3' ]] ||
  fail "site B's discovered list: $(cat "$work/site-b/cameras.txt")"

# The password was never shown, and never written on the site PC.
if grep -qF "$password" "$work/ansible.out"; then fail "the password appears in Ansible's output"; fi
if grep -rqF "$password" "$work/site-a" "$work/site-b" "$work/reports"; then
  fail "the password was written on a site PC"
fi
echo "PASSED"

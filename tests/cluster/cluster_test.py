#!/usr/bin/env python3
"""mlst-batch beyond one machine, run for real on this one, on 127.0.0.1 only.

    cluster_test.py slurm --batch MLST_BATCH --ruvo RUVO --examples FOLDER
    cluster_test.py ssh   --batch MLST_BATCH --ruvo RUVO --examples FOLDER

slurm: starts munged and a one-node Slurm cluster (slurmctld and slurmd with their own
configuration, state and logs in a temporary folder), writes the job array with
`mlst-batch --slurm`, submits it with sbatch, waits for it, checks with scontrol that every
task ran and ended well, collects with the same mlst-batch command without --slurm, and
checks the CSV.

ssh: starts an sshd on a free loopback port with its own host key and key-only login for
the user running the test, and runs a grid with `--sshloginfile` naming 127.0.0.1 through
it; its log shows that the runs came in over ssh.

The CSV is checked against Ruvo run directly: the same labels count for every seed, and a
feasible result. Every daemon started here is stopped by its process id, also when a
check fails. Exit status 0: passed; 1: failed; 77: skipped, when a daemon cannot run on
this machine (the reason, the daemon's own words, is printed).
"""

import argparse
import csv
import os
import pwd
import re
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time

SKIP = 77
SOLVER = "Ruvo"
SEEDS = [1, 2, 3]
INSTANCES = ["random-30-20-0.2.txt", "planted-40-8.txt"]
TASKS = 2  # array tasks of the Slurm grid: its six runs share them


class Skip(Exception):
    """This machine cannot run a daemon the test needs."""


class Failure(Exception):
    """A check failed."""


def free_port():
    with socket.socket(socket.AF_INET, socket.SOCK_STREAM) as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


def last_lines(path, count=3):
    try:
        with open(path, errors="replace") as log:
            lines = [line.strip() for line in log if line.strip()]
    except OSError:
        return ""
    errors = [line for line in lines if "error" in line.lower() or "fatal" in line.lower()]
    return " | ".join((errors or lines)[-count:])


class Daemons:
    """The daemons this test started; all stopped, by process id, on leaving."""

    def __init__(self):
        self.started = []  # (name, Popen, log path)

    def start(self, name, args, log, env=None):
        try:
            with open(log, "ab") as out:
                process = subprocess.Popen(args, stdin=subprocess.DEVNULL, stdout=out, stderr=subprocess.STDOUT,
                                           env=env, start_new_session=True)
        except OSError as error:
            raise Skip(f"{name} cannot start: {error}")
        self.started.append((name, process, log))
        return process

    def check_alive(self, reason_log=None):
        for name, process, log in self.started:
            if process.poll() is not None:
                raise Skip(f"{name} stopped (status {process.returncode}): {last_lines(reason_log or log)}")

    def stop(self):
        for name, process, _ in reversed(self.started):
            if process.poll() is None:
                process.send_signal(signal.SIGTERM)
        deadline = time.monotonic() + 10
        for name, process, _ in reversed(self.started):
            try:
                process.wait(timeout=max(0.1, deadline - time.monotonic()))
            except subprocess.TimeoutExpired:
                process.kill()
                process.wait()

    def __enter__(self):
        return self

    def __exit__(self, *_):
        self.stop()


def run(args, env=None, timeout=120):
    return subprocess.run(args, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                          env=env, timeout=timeout, text=True)


def wait_for(what, condition, daemons, timeout, reason_log=None):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        daemons.check_alive(reason_log)
        if condition():
            return
        time.sleep(0.3)
    raise Skip(f"{what} not ready after {timeout} s: {last_lines(reason_log) if reason_log else ''}")


def ruvo_labels(ruvo, instance, seed):
    """The labels count Ruvo reports for this seed, run directly."""
    out = run([ruvo, "--graph", instance, "--seed", str(seed)]).stdout
    found = re.search(r"# of labels used: \((\d+)\)", out)
    if not found:
        raise Failure(f"Ruvo printed no labels count on {instance}: {out!r}")
    return int(found.group(1))


def check_csv(path, folder, ruvo):
    try:
        with open(path, newline="") as table:
            rows = list(csv.DictReader(table))
    except OSError as error:
        raise Failure(f"no CSV: {error}")
    expected = {}
    for name in INSTANCES:
        for seed in SEEDS:
            key = (os.path.splitext(name)[0], SOLVER, str(seed))
            expected[key] = ruvo_labels(ruvo, os.path.join(folder, name), seed)
    seen = {}
    for row in rows:
        for column in ("instance", "solver", "seed", "labels_used", "feasible"):
            if column not in row:
                raise Failure(f"the CSV has no column {column}: {list(row)}")
        seen[(row["instance"], row["solver"], row["seed"])] = row
    if sorted(seen) != sorted(expected) or len(rows) != len(expected):
        raise Failure(f"the CSV has the runs {sorted(seen)}, expected {sorted(expected)}")
    for key, labels in expected.items():
        row = seen[key]
        if row["labels_used"] != str(labels) or row["feasible"] != "yes":
            raise Failure(f"run {key}: labels_used {row['labels_used']!r}, feasible {row['feasible']!r}; "
                          f"Ruvo alone finds {labels} labels, and they connect the graph")


def grid(folder, out, batch):
    return [batch, "--instances", folder, "--solvers", SOLVER, "--seeds", ",".join(map(str, SEEDS)),
            "--jobs", "2", "--out", out]


def expect_ok(result, what):
    if result.returncode != 0:
        raise Failure(f"{what} ended with status {result.returncode}: {result.stdout.strip()}")


def start_munge(daemons, top):
    folder = os.path.join(top, "munge")
    os.mkdir(folder)
    os.chmod(folder, 0o755)  # munged wants its socket folder open to all for reading
    key = os.path.join(folder, "munge.key")
    with open(key, "wb") as out:
        out.write(os.urandom(1024))
    os.chmod(key, 0o400)
    sock = os.path.join(folder, "munge.socket")
    log = os.path.join(folder, "munged.log")
    daemons.start("munged", ["munged", "--foreground", "--socket", sock, "--key-file", key,
                             "--pid-file", os.path.join(folder, "munged.pid"), "--log-file", log,
                             "--seed-file", os.path.join(folder, "munged.seed")], log)
    wait_for("munged", lambda: os.path.exists(sock), daemons, 15, log)
    return sock


SLURM_CONF = """\
ClusterName=mlsttest
SlurmctldHost={host}(127.0.0.1)
SlurmctldPort={controller_port}
SlurmdPort={node_port}
SlurmUser={user}
AuthType=auth/munge
CredType=cred/munge
AuthInfo=socket={munge}
StateSaveLocation={top}/state
SlurmdSpoolDir={top}/spool
SlurmctldPidFile={top}/slurmctld.pid
SlurmdPidFile={top}/slurmd.pid
SlurmctldLogFile={top}/slurmctld.log
SlurmdLogFile={top}/slurmd.log
PlugStackConfig={top}/plugstack.conf
ProctrackType=proctrack/linuxproc
TaskPlugin=task/none
JobAcctGatherType=jobacct_gather/none
AccountingStorageType=accounting_storage/none
JobCompType=jobcomp/none
SelectType=select/cons_tres
SelectTypeParameters=CR_CPU
SchedulerType=sched/builtin
MpiDefault=none
ReturnToService=2
SlurmdParameters=config_overrides
MinJobAge=600
MailProg=/bin/true
NodeName={host} NodeAddr=127.0.0.1 CPUs=2 RealMemory=1024 State=UNKNOWN
PartitionName=mlsttest Nodes={host} Default=YES MaxTime=INFINITE State=UP
"""


def slurm_test(args, top):
    if os.geteuid() != 0:
        raise Skip("slurmd runs jobs as their users and must run as root; this test is not root")
    for program in ("munged", "slurmctld", "slurmd", "sbatch", "squeue", "sinfo", "scontrol", "scancel"):
        if shutil.which(program) is None:
            raise Skip(f"{program} not found (Debian packages slurm-wlm and munge)")
    with Daemons() as daemons:
        munge = start_munge(daemons, top)
        for sub in ("state", "spool"):
            os.mkdir(os.path.join(top, sub))
        open(os.path.join(top, "plugstack.conf"), "w").close()
        conf = os.path.join(top, "slurm.conf")
        host = socket.gethostname().split(".")[0]
        with open(conf, "w") as out:
            out.write(SLURM_CONF.format(host=host, controller_port=free_port(), node_port=free_port(),
                                        user=pwd.getpwuid(os.geteuid()).pw_name, munge=munge, top=top))
        env = dict(os.environ, SLURM_CONF=conf)
        controller_log = os.path.join(top, "slurmctld.log")
        node_log = os.path.join(top, "slurmd.log")
        daemons.start("slurmctld", ["slurmctld", "-D", "-i", "-f", conf], os.path.join(top, "slurmctld.out"), env)
        wait_for("slurmctld", lambda: run(["scontrol", "ping"], env, 10).stdout.find("UP") >= 0, daemons, 20,
                 controller_log)
        daemons.start("slurmd", ["slurmd", "-D", "-f", conf, "-N", host], os.path.join(top, "slurmd.out"), env)

        def node_idle():
            state = run(["sinfo", "-h", "-N", "-o", "%T"], env, 10).stdout.strip().lower()
            return state.startswith("idle")

        wait_for("the Slurm node", node_idle, daemons, 30, node_log)

        folder, out, script = os.path.join(top, "inst"), os.path.join(top, "exp"), os.path.join(top, "exp.sbatch")
        copy_instances(args.examples, folder)
        # Two tasks for six runs, so that runs sharing a task go through Slurm too.
        expect_ok(run(grid(folder, out, args.batch) + ["--slurm", script, "--slurm-max-array", str(TASKS),
                                                       "--slurm-mem", "100M"]), "mlst-batch --slurm")
        if not os.path.isfile(script):
            raise Failure("mlst-batch --slurm wrote no script")
        submitted = run(["sbatch", "--parsable", script], env, 30)
        expect_ok(submitted, "sbatch")
        job = submitted.stdout.strip().split(";")[0]
        try:
            deadline = time.monotonic() + 60
            while run(["squeue", "-h", "-j", job], env, 10).stdout.strip():
                daemons.check_alive(node_log)
                if time.monotonic() > deadline:
                    raise Failure(f"the job array {job} did not finish in 60 s")
                time.sleep(0.5)
        finally:
            run(["scancel", job], env, 10)
        shown = run(["scontrol", "-o", "show", "job", job], env, 10).stdout
        tasks = [line for line in shown.splitlines() if "ArrayTaskId=" in line]
        runs = len(INSTANCES) * len(SEEDS)
        if len(tasks) != TASKS:
            raise Failure(f"Slurm shows {len(tasks)} array tasks, expected {TASKS}: {shown.strip()}")
        for task in tasks:
            if "JobState=COMPLETED" not in task or "ExitCode=0:0" not in task:
                raise Failure(f"an array task did not complete: {task}")
        expect_ok(run(grid(folder, out, args.batch)), "mlst-batch collecting the array")
        check_csv(os.path.join(out, "results.csv"), folder, args.ruvo)
        print(f"slurm: job array {job} of {TASKS} tasks for {runs} runs completed and collected; CSV checked")


def copy_instances(examples, folder):
    os.mkdir(folder)
    for name in INSTANCES:
        shutil.copy(os.path.join(examples, name), os.path.join(folder, name))


SSHD_CONFIG = """\
Port {port}
ListenAddress 127.0.0.1
HostKey {top}/host_key
PidFile {top}/sshd.pid
AuthorizedKeysFile {top}/authorized_keys
AllowUsers {user}
PermitRootLogin prohibit-password
PubkeyAuthentication yes
PasswordAuthentication no
KbdInteractiveAuthentication no
UsePAM no
StrictModes no
LogLevel VERBOSE
"""


def ssh_test(args, top):
    for program in ("ssh", "ssh-keygen", "parallel"):
        if shutil.which(program) is None:
            raise Skip(f"{program} not found (Debian packages openssh-client and parallel)")
    sshd = shutil.which("sshd") or ("/usr/sbin/sshd" if os.path.exists("/usr/sbin/sshd") else None)
    if sshd is None:
        raise Skip("sshd not found (Debian package openssh-server)")
    sshd = os.path.abspath(sshd)  # sshd re-executes itself and wants its full path
    user = pwd.getpwuid(os.geteuid()).pw_name
    port = free_port()
    for key in ("host_key", "user_key"):
        expect_ok(run(["ssh-keygen", "-q", "-t", "ed25519", "-N", "", "-f", os.path.join(top, key)]), "ssh-keygen")
    shutil.copy(os.path.join(top, "user_key.pub"), os.path.join(top, "authorized_keys"))
    with open(os.path.join(top, "host_key.pub")) as key, open(os.path.join(top, "known_hosts"), "w") as out:
        out.write(f"[127.0.0.1]:{port} {key.read()}")
    config = os.path.join(top, "sshd_config")
    with open(config, "w") as out:
        out.write(SSHD_CONFIG.format(port=port, top=top, user=user))
    client = os.path.join(top, "ssh_config")
    with open(client, "w") as out:
        out.write(f"Host 127.0.0.1\n  Port {port}\n  IdentityFile {top}/user_key\n  IdentitiesOnly yes\n"
                  f"  UserKnownHostsFile {top}/known_hosts\n  StrictHostKeyChecking yes\n  BatchMode yes\n"
                  f"  PasswordAuthentication no\n")
    # sshd insists on its privilege separation folder, which a machine without the
    # service running may lack; made here only when missing, and removed again.
    privsep = "/run/sshd"
    made_privsep = False
    if os.geteuid() == 0 and not os.path.isdir(privsep):
        os.makedirs(privsep, mode=0o755)
        made_privsep = True
    log = os.path.join(top, "sshd.log")
    ssh = ["ssh", "-F", client]
    try:
        with Daemons() as daemons:
            daemons.start("sshd", [sshd, "-D", "-f", config, "-E", log], os.path.join(top, "sshd.out"))

            def answers():
                return run(ssh + ["127.0.0.1", "true"], timeout=15).returncode == 0

            wait_for("sshd", answers, daemons, 20, log)
            hosts = os.path.join(top, "hosts.txt")
            with open(hosts, "w") as out:
                out.write(f"2/{user}@127.0.0.1\n")
            folder, out_dir = os.path.join(top, "inst"), os.path.join(top, "exp")
            copy_instances(args.examples, folder)
            before = count_logins(log)
            env = dict(os.environ, PARALLEL_SSH=" ".join(ssh))
            expect_ok(run(grid(folder, out_dir, args.batch) + ["--sshloginfile", hosts], env), "mlst-batch --sshloginfile")
            logins = count_logins(log) - before
            runs = len(INSTANCES) * len(SEEDS)
            if logins < runs:
                raise Failure(f"sshd saw {logins} logins for {runs} runs: {last_lines(log)}")
            check_csv(os.path.join(out_dir, "results.csv"), folder, args.ruvo)
            print(f"ssh: {runs} runs through sshd on 127.0.0.1:{port} ({logins} logins); CSV checked")
    finally:
        if made_privsep:
            shutil.rmtree(privsep, ignore_errors=True)


def count_logins(log):
    try:
        with open(log, errors="replace") as lines:
            return sum("Accepted publickey" in line for line in lines)
    except OSError:
        return 0


def stopped(*_):
    raise Failure("stopped by SIGTERM")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("mode", choices=["slurm", "ssh"])
    parser.add_argument("--batch", required=True)
    parser.add_argument("--ruvo", required=True)
    parser.add_argument("--examples", required=True)
    args = parser.parse_args()
    args.batch, args.ruvo, args.examples = map(os.path.abspath, (args.batch, args.ruvo, args.examples))
    # A test runner's SIGTERM still stops the daemons: it unwinds like a failure.
    signal.signal(signal.SIGTERM, stopped)
    top = tempfile.mkdtemp(prefix=f"mlst-{args.mode}-")
    os.chmod(top, 0o755)
    try:
        (slurm_test if args.mode == "slurm" else ssh_test)(args, top)
    except Skip as reason:
        print(f"SKIPPED: {reason}")
        return SKIP
    except (Failure, subprocess.TimeoutExpired) as failure:
        print(f"FAILED: {failure}")
        for log in ("slurmctld.log", "slurmd.log", "sshd.log", "munge/munged.log"):
            path = os.path.join(top, log)
            if os.path.exists(path):
                print(f"{log}: {last_lines(path, 5)}")
        return 1
    finally:
        shutil.rmtree(top, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())

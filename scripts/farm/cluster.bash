# A one-node Slurm cluster of this machine's cores, run as root in a folder
# of its own: a munge key and munged on a private socket, a slurm.conf,
# slurmctld and slurmd, and their state, spool, logs and pid files. Its
# daemons listen on this machine's own address only, on ports that were free
# when it started, so it meets neither a system Slurm nor another such
# cluster.
#
# Source this file, then:
#   cluster_start DIR   start it under DIR (made if missing); returns once
#                       the node is idle
#   farm CMD ARG...     run a Slurm command (sbatch, squeue, ...) against it
#   cluster_stop        cancel its jobs and stop every daemon by its pid
#                       file; safe to call more than once, and from a trap
#   cluster_logs        print the daemons' logs (after a failure)

cluster_dir=
cluster_node=farm1
cluster_address= # where the daemons listen, once started

farm() {
  SLURM_CONF="$cluster_dir/slurm.conf" "$@"
}

# $1 different TCP ports on loopback that nothing listens on now.
free_ports() {
  /usr/bin/python3 - "$1" <<'PY'
import socket, sys
held = [socket.socket() for _ in range(int(sys.argv[1]))]
for s in held:
    s.bind(("127.0.0.1", 0))
print(" ".join(str(s.getsockname()[1]) for s in held))
PY
}

# Runs "$@" every 0.1 s until it succeeds; fails once $1 seconds have passed.
poll_until() {
  local deadline=$((SECONDS + $1))
  shift
  until "$@"; do
    ((SECONDS < deadline)) || return 1
    sleep 0.1
  done
}

node_idle() {
  [[ $(farm timeout 10 sinfo -h -n "$cluster_node" -o %T 2>/dev/null) == idle ]]
}

queue_empty() {
  [[ -z $(farm timeout 10 squeue -h -o %i 2>/dev/null) ]]
}

write_slurm_conf() {
  local cores memory ctld_port slurmd_port host
  cores=$(nproc)
  # The daemons listen on the one address this machine's name resolves to
  # (NoInAddrAny, NoCtldInAddrAny), not on every interface: a loopback
  # address where /etc/hosts names the machine so, as Debian's installer
  # does for a machine without a fixed address.
  host=$(hostname -s)
  cluster_address=$(getent ahostsv4 "$host" | awk 'NR == 1 { print $1 }')
  if [[ -z $cluster_address ]]; then
    echo "cluster: this machine's name $host has no IPv4 address (see /etc/hosts)" >&2
    return 1
  fi
  read -r ctld_port slurmd_port < <(free_ports 2)
  # Memory is not a resource this cluster hands out (CR_Core), but a node
  # must not claim more than it has.
  memory=$(awk '/^MemTotal:/ { print int($2 / 1024 * 0.9) }' /proc/meminfo)
  cat >"$cluster_dir/slurm.conf" <<CONF
ClusterName=zanreadfarm
SlurmctldHost=$host($cluster_address)
SlurmctldPort=$ctld_port
SlurmdPort=$slurmd_port
SlurmUser=root
SlurmdUser=root
AuthType=auth/munge
CredType=cred/munge
AuthInfo=socket=$cluster_dir/munge/socket
StateSaveLocation=$cluster_dir/state
SlurmdSpoolDir=$cluster_dir/spool
SlurmctldPidFile=$cluster_dir/run/slurmctld.pid
SlurmdPidFile=$cluster_dir/run/slurmd.pid
SlurmctldLogFile=$cluster_dir/log/slurmctld.log
SlurmdLogFile=$cluster_dir/log/slurmd.log
# No cgroups: processes are tracked by their parents, tasks are not bound.
ProctrackType=proctrack/linuxproc
TaskPlugin=task/none
JobAcctGatherType=jobacct_gather/none
AccountingStorageType=accounting_storage/none
JobCompType=jobcomp/none
MpiDefault=none
SchedulerType=sched/builtin
SelectType=select/cons_tres
SelectTypeParameters=CR_Core
ReturnToService=2
# Finished jobs are forgotten after 4 s. sbatch --wait then polls every 2 s,
# so that it cannot miss one, instead of every 2, 8 and more seconds: a 9 s
# array is seen finished after 12 s, not 18 (measured here).
MinJobAge=4
MailProg=/bin/true
CommunicationParameters=NoInAddrAny,NoCtldInAddrAny
NodeName=$cluster_node NodeAddr=$cluster_address NodeHostname=$host CPUs=$cores RealMemory=$memory State=UNKNOWN
PartitionName=farm Nodes=$cluster_node Default=YES MaxTime=INFINITE State=UP
CONF
}

cluster_start() {
  cluster_dir=$(mkdir -p "$1" && cd "$1" && pwd)
  mkdir -p "$cluster_dir"/{munge,state,spool,log,run}
  # munged wants a key only root reads, in a folder only root writes, which
  # everyone may enter to reach the socket.
  chmod 755 "$cluster_dir" "$cluster_dir/munge"
  head -c 1024 /dev/urandom >"$cluster_dir/munge/key"
  chmod 400 "$cluster_dir/munge/key"
  farm munged --key-file="$cluster_dir/munge/key" --socket="$cluster_dir/munge/socket" \
    --pid-file="$cluster_dir/run/munged.pid" --log-file="$cluster_dir/log/munged.log" \
    --seed-file="$cluster_dir/munge/seed"
  write_slurm_conf || return 1
  farm slurmctld -f "$cluster_dir/slurm.conf"
  farm slurmd -f "$cluster_dir/slurm.conf" -N "$cluster_node"
  if ! poll_until 60 node_idle; then
    echo "cluster: node $cluster_node did not become idle" >&2
    return 1
  fi
}

process_gone() {
  ! kill -0 "$1" 2>/dev/null
}

# Whether process $1 is one of this cluster's daemons: each was started with
# a path in the cluster's folder on its command line. A pid file a daemon
# left when it died may name another process by now.
ours() {
  local command
  command=$(tr '\0' ' ' <"/proc/$1/cmdline" 2>/dev/null) || return 1
  [[ $command == *"$cluster_dir/"* ]]
}

# Sends SIGTERM to the process in pid file $1 and waits until it is gone
# (SIGKILL after 20 s).
stop_by_pid_file() {
  local file=$1 pid
  [[ -s $file ]] || return 0
  pid=$(<"$file")
  [[ $pid =~ ^[0-9]+$ ]] && ours "$pid" || return 0
  kill -TERM "$pid" 2>/dev/null || return 0
  if ! poll_until 20 process_gone "$pid"; then
    echo "cluster: $file: $pid did not stop; killing it" >&2
    if ours "$pid"; then kill -KILL "$pid" 2>/dev/null || true; fi
  fi
}

cluster_stop() {
  [[ -n $cluster_dir ]] || return 0
  # Jobs first, so that no step outlives its slurmd.
  if [[ -s $cluster_dir/run/slurmctld.pid ]]; then
    local queued
    queued=$(farm squeue -h -o %i 2>/dev/null || true)
    if [[ -n $queued ]]; then
      # shellcheck disable=SC2086 # one word per job
      farm scancel $queued 2>/dev/null || true
      poll_until 30 queue_empty || echo "cluster: jobs still queued: $queued" >&2
    fi
  fi
  stop_by_pid_file "$cluster_dir/run/slurmd.pid"
  stop_by_pid_file "$cluster_dir/run/slurmctld.pid"
  stop_by_pid_file "$cluster_dir/run/munged.pid"
  cluster_dir=
}

cluster_logs() {
  local log
  for log in "$cluster_dir"/log/*.log; do
    [[ -f $log ]] || continue
    echo "---- $log (last lines)"
    tail -n 30 "$log"
  done
}

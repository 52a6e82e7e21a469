#!/usr/bin/env bash
# slurm-local.sh start DIR | stop DIR: a real single-node Slurm cluster on this machine, for the tests and for
# trying scripts/slurm-sync.sh. Needs root (slurmd launches the jobs) and the Debian packages slurm-wlm and munge.
#
#   start DIR  writes a minimal slurm.conf into DIR (created when missing), a MUNGE key of its own
#              when DIR has none, starts munged, slurmctld and slurmd with their sockets, state, spool, logs and
#              pid files in DIR, waits until the node is idle and prints `export SLURM_CONF=DIR/slurm.conf`, which
#              the Slurm commands (sbatch, squeue, scontrol, scancel) need to reach this cluster.
#   stop DIR   cancels the cluster's jobs and ends the daemons that start DIR started (by the ids in their pid
#              files); nothing else is signalled. Safe to call twice, or after a start that failed part way.
#
# The cluster: this host's short name as the only node (at 127.0.0.1, CPUs from nproc), one partition "local",
# free ports chosen at start, proctrack/linuxproc and task/none (no cgroups), no accounting daemon (sacct does
# not work here; scontrol and squeue know finished jobs for MinJobAge seconds). The system's munged and
# /etc/munge/munge.key, /etc/slurm and the default ports are left alone.
#
# Sourced, the script defines slurm_local_start DIR and slurm_local_stop DIR and changes no shell option.

# Seconds to wait for the node to become idle, and for each daemon to end after SIGTERM.
SLURM_LOCAL_START_TIMEOUT="${SLURM_LOCAL_START_TIMEOUT:-60}"
SLURM_LOCAL_STOP_TIMEOUT="${SLURM_LOCAL_STOP_TIMEOUT:-20}"

# Two free TCP ports on 127.0.0.1 (one line each), as the kernel hands them out.
_slurm_local_free_ports()
{
  python3 -c '
import socket
held = []
for _ in range(2):
    s = socket.socket(); s.bind(("127.0.0.1", 0)); held.append(s)
for s in held:
    print(s.getsockname()[1])
'
}

# The last lines of the daemons' logs, for a start that failed.
_slurm_local_logs()
{
  local dir="$1" log
  for log in "$dir"/munged.log "$dir"/slurmctld.log "$dir"/slurmd.log; do
    [ -s "$log" ] || continue
    echo "--- ${log##*/} (last lines)" >&2
    tail -n 15 "$log" >&2
  done
}

# Whether the process runs: an ended daemon stays a zombie until the machine's init reaps it.
_slurm_local_running()
{
  local state
  state="$(ps -o stat= -p "$1" 2>/dev/null)"
  [ -n "$state" ] && [[ "$state" != Z* ]]
}

# Ends the process whose id the pid file holds: SIGTERM, then SIGKILL after SLURM_LOCAL_STOP_TIMEOUT seconds.
_slurm_local_end()
{
  local pidfile="$1" pid i
  [ -s "$pidfile" ] || return 0
  pid="$(tr -dc 0-9 < "$pidfile")"
  if [ -n "$pid" ] && _slurm_local_running "$pid"; then
    kill -TERM "$pid" 2>/dev/null
    for ((i = 0; i < SLURM_LOCAL_STOP_TIMEOUT * 10; i++)); do
      _slurm_local_running "$pid" || break
      sleep 0.1
    done
    _slurm_local_running "$pid" && kill -KILL "$pid" 2>/dev/null
  fi
  rm -f "$pidfile"
}

slurm_local_start()
{
  local dir="${1:?slurm_local_start: no folder given}"
  if [ "$(id -u)" -ne 0 ]; then
    echo "slurm-local: must run as root (slurmd launches the jobs)" >&2
    return 1
  fi
  local tool
  for tool in munged mungekey slurmctld slurmd sinfo python3; do
    if ! command -v "$tool" >/dev/null; then
      echo "slurm-local: $tool is not installed (Debian packages: slurm-wlm, munge, python3; see scripts/setup.sh)" >&2
      return 1
    fi
  done
  mkdir -p "$dir" || return 1
  dir="$(cd "$dir" && pwd)" || return 1
  # munged wants the folder of its key and socket writable by its owner alone and searchable by all.
  chmod 755 "$dir" || return 1
  mkdir -p "$dir/state" "$dir/spool" || return 1

  local node cpus ports ctld_port slurmd_port
  node="$(hostname -s)"
  cpus="$(nproc)"
  ports="$(_slurm_local_free_ports)" || return 1
  ctld_port="$(sed -n 1p <<<"$ports")"
  slurmd_port="$(sed -n 2p <<<"$ports")"

  if [ ! -s "$dir/munge.key" ]; then
    mungekey --create --keyfile="$dir/munge.key" || return 1
  fi
  chmod 600 "$dir/munge.key"

  cat > "$dir/slurm.conf" <<EOF
# A single-node cluster written by scripts/slurm-local.sh.
ClusterName=tonvera-local
SlurmctldHost=$node(127.0.0.1)
SlurmctldPort=$ctld_port
SlurmdPort=$slurmd_port
SlurmUser=root
SlurmdUser=root
AuthType=auth/munge
CredType=cred/munge
AuthInfo=socket=$dir/munge.socket
StateSaveLocation=$dir/state
SlurmdSpoolDir=$dir/spool
SlurmctldPidFile=$dir/slurmctld.pid
SlurmdPidFile=$dir/slurmd.pid
SlurmctldLogFile=$dir/slurmctld.log
SlurmdLogFile=$dir/slurmd.log
ProctrackType=proctrack/linuxproc
TaskPlugin=task/none
JobAcctGatherType=jobacct_gather/none
AccountingStorageType=accounting_storage/none
JobCompType=jobcomp/none
SelectType=select/cons_tres
SelectTypeParameters=CR_CPU
MpiDefault=none
SwitchType=switch/none
ReturnToService=2
KillWait=5
MinJobAge=300
NodeName=$node NodeAddr=127.0.0.1 CPUs=$cpus State=UNKNOWN
PartitionName=local Nodes=$node Default=YES MaxTime=INFINITE State=UP
EOF

  munged --key-file="$dir/munge.key" --socket="$dir/munge.socket" --pid-file="$dir/munged.pid" \
    --log-file="$dir/munged.log" --seed-file="$dir/munged.seed" || { _slurm_local_logs "$dir"; return 1; }
  # -c: a fresh controller without the state of an earlier cluster in this folder.
  SLURM_CONF="$dir/slurm.conf" slurmctld -c || { _slurm_local_logs "$dir"; return 1; }
  SLURM_CONF="$dir/slurm.conf" slurmd -N "$node" || { _slurm_local_logs "$dir"; return 1; }

  local i state=""
  for ((i = 0; i < SLURM_LOCAL_START_TIMEOUT * 5; i++)); do
    state="$(SLURM_CONF="$dir/slurm.conf" sinfo -h -n "$node" -o %T 2>/dev/null)"
    [ "$state" = "idle" ] && break
    sleep 0.2
  done
  if [ "$state" != "idle" ]; then
    echo "slurm-local: the node $node is not idle after ${SLURM_LOCAL_START_TIMEOUT} s (state: ${state:-no answer})" >&2
    _slurm_local_logs "$dir"
    return 1
  fi
  echo "export SLURM_CONF=$dir/slurm.conf"
}

slurm_local_stop()
{
  local dir="${1:?slurm_local_stop: no folder given}"
  [ -d "$dir" ] || return 0
  dir="$(cd "$dir" && pwd)" || return 1
  if [ -s "$dir/slurmctld.pid" ] && [ -f "$dir/slurm.conf" ]; then
    # Jobs first, so that no job step outlives its slurmd.
    local jobs i
    jobs="$(SLURM_CONF="$dir/slurm.conf" squeue -h -o %A 2>/dev/null | sort -u)"
    if [ -n "$jobs" ]; then
      # shellcheck disable=SC2086 # job ids, one word each
      SLURM_CONF="$dir/slurm.conf" scancel $jobs 2>/dev/null
      for ((i = 0; i < SLURM_LOCAL_STOP_TIMEOUT * 5; i++)); do
        [ -z "$(SLURM_CONF="$dir/slurm.conf" squeue -h -o %A 2>/dev/null)" ] && break
        sleep 0.2
      done
    fi
  fi
  _slurm_local_end "$dir/slurmd.pid"
  _slurm_local_end "$dir/slurmctld.pid"
  _slurm_local_end "$dir/munged.pid"
  return 0
}

if [ "${BASH_SOURCE[0]}" = "$0" ]; then
  case "${1:-}" in
    start) [ $# -eq 2 ] && { slurm_local_start "$2"; exit; } ;;
    stop) [ $# -eq 2 ] && { slurm_local_stop "$2"; exit; } ;;
  esac
  echo "Usage: $0 start DIR | stop DIR" >&2
  exit 2
fi

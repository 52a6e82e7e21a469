#!/usr/bin/env bash
# slurm-sync.sh [OPTIONS] [--] SYNC_ARGUMENTS...: mirrors a library on a Slurm cluster. Submits
# `tonvera-cli sync --shard K/N SYNC_ARGUMENTS...` as a job array of N tasks (K = the task's index, 0 to N-1), waits
# until every task has ended, names the tasks that failed and exits non-zero when any did. The N shards together
# make the mirror one `tonvera-cli sync SYNC_ARGUMENTS...` run makes; see docs/cluster.md.
#
#   --shards N           tasks in the array (default 4)
#   --partition NAME     the partition (default: the cluster's default)
#   --cpus-per-task C    CPUs each task gets (default 1); each task converts C files at once (sync --jobs C)
#                        unless the sync arguments give --jobs
#   --cli PATH           tonvera-cli, at the same path on every node (default: the one on PATH here)
#   --log-dir DIR        where each task's output goes, tonvera-sync-JOB_TASK.out (default: the current folder);
#                        on a filesystem this host can read, to show a failed task's last lines
#   --poll SECONDS       how often the job's state is asked for while waiting (default 5)
#
# Example: scripts/slurm-sync.sh --shards 16 --partition batch -- --format flac /srv/music /srv/mirror
#
# The sync arguments reach tonvera-cli on the node as they were given here, one argument each: they are handed to
# sbatch as the job script's arguments, never joined into a command line, split or expanded. Relative paths are
# read from the current folder, which must exist at the same path on the nodes (sbatch's default). --shard is set
# per task and --watch never ends, so neither may be among them. Ctrl+C (or SIGTERM) cancels the job.
#
# Exit codes: 0 every task succeeded, 1 a task failed or the job could not be followed, 2 usage error.
set -uo pipefail

# The help (no argument: on standard output, exit 0) or a usage error (exit 2).
usage()
{
  if [ $# -eq 0 ]; then
    sed -n '2,/^# Exit codes/p' "${BASH_SOURCE[0]}" | sed 's/^# \{0,1\}//'
    exit 0
  fi
  echo "slurm-sync: $* (--help shows the options)" >&2
  exit 2
}

# Whether the option (e.g. --jobs) is among the arguments before a "--".
has_option()
{
  local wanted="$1" a
  shift
  for a in "$@"; do
    [ "$a" = "--" ] && return 1
    [ "$a" = "$wanted" ] && return 0
  done
  return 1
}

# What a task runs on its node (the job script's body): CLI N SYNC_ARGUMENTS...
run_shard()
{
  local cli="$1" shards="$2"
  shift 2
  local task="${SLURM_ARRAY_TASK_ID:?slurm-sync: a shard runs as a task of a Slurm job array}"
  if ! command -v "$cli" >/dev/null; then
    echo "slurm-sync: task $task on $(hostname -s): no program $cli on this node" >&2
    exit 127
  fi
  local jobs=()
  has_option --jobs "$@" || jobs=(--jobs "${SLURM_CPUS_PER_TASK:-1}")
  echo "slurm-sync: task $task of $shards on $(hostname -s)"
  exec "$cli" sync --shard "$task/$shards" "${jobs[@]}" "$@"
}

if [ "${1:-}" = "--run-shard" ]; then
  shift
  [ $# -ge 2 ] || usage "--run-shard takes CLI N SYNC_ARGUMENTS..."
  run_shard "$@"
fi

shards=4 partition="" cpus=1 cli="" log_dir="$PWD" poll=5
while [ $# -gt 0 ]; do
  case "$1" in
    --shards|--partition|--cpus-per-task|--cli|--log-dir|--poll)
      [ $# -ge 2 ] || usage "$1 takes a value"
      case "$1" in
        --shards) shards="$2" ;;
        --partition) partition="$2" ;;
        --cpus-per-task) cpus="$2" ;;
        --cli) cli="$2" ;;
        --log-dir) log_dir="$2" ;;
        --poll) poll="$2" ;;
      esac
      shift 2 ;;
    --help|-h) usage ;;
    --) shift; break ;;
    *) break ;;
  esac
done
sync_args=("$@")

[[ "$shards" =~ ^[1-9][0-9]*$ ]] || usage "--shards takes a number of 1 or more"
[[ "$cpus" =~ ^[1-9][0-9]*$ ]] || usage "--cpus-per-task takes a number of 1 or more"
[[ "$poll" =~ ^[1-9][0-9]*$ ]] || usage "--poll takes a number of seconds, 1 or more"
[ ${#sync_args[@]} -gt 0 ] || usage "the sync arguments are missing (e.g. --format flac SOURCE MIRROR)"
has_option --shard "${sync_args[@]}" && usage "--shard is set per task; give --shards N instead"
has_option --watch "${sync_args[@]}" && usage "--watch never ends; a job array mirrors once"
for tool in sbatch scontrol scancel; do
  command -v "$tool" >/dev/null || { echo "slurm-sync: $tool is not installed (Debian package slurm-client)" >&2; exit 1; }
done
if [ -z "$cli" ]; then
  cli="$(command -v tonvera-cli)" || { echo "slurm-sync: no tonvera-cli on PATH; give --cli PATH" >&2; exit 2; }
fi
{ [ -x "$cli" ] && [ -f "$cli" ]; } || usage "--cli: $cli is not a program"
cli="$(readlink -f -- "$cli")"
[ -d "$log_dir" ] || usage "--log-dir: no folder $log_dir"
# sbatch takes a backslash in an output name as "no patterns": every task would write one file.
[[ "$log_dir" != *\\* ]] || usage "--log-dir: a folder whose path holds a backslash cannot take the tasks' output"
log_dir="$(cd -- "$log_dir" && pwd)"

# sbatch reads % in a file name as a pattern: the folder's own % are doubled.
log_pattern="${log_dir//%/%%}/tonvera-sync-%A_%a.out"
submit=(sbatch --parsable --job-name=tonvera-sync --array="0-$((shards - 1))" --cpus-per-task="$cpus"
        --output="$log_pattern" --chdir="$PWD")
[ -n "$partition" ] && submit+=(--partition="$partition")
self="$(readlink -f -- "${BASH_SOURCE[0]}")"
job="$("${submit[@]}" "$self" --run-shard "$cli" "$shards" "${sync_args[@]}")" || {
  echo "slurm-sync: sbatch could not submit the job" >&2
  exit 1
}
job="${job%%;*}"
echo "slurm-sync: job $job, $shards tasks, output in $log_dir/tonvera-sync-${job}_K.out"

cancel()
{
  echo "slurm-sync: interrupted; cancelling job $job" >&2
  scancel "$job"
  exit 130
}
trap cancel INT TERM HUP

# The job's tasks as lines "TASK STATE EXITCODE" (a pending range of tasks is one line "0-3 PENDING 0:0").
task_states()
{
  local record line task state code
  record="$(scontrol -o show job "$job" 2>&1)" || { echo "$record" >&2; return 1; }
  while IFS= read -r line; do
    [[ "$line" =~ \ ArrayTaskId=([^ ]+) ]] || continue
    task="${BASH_REMATCH[1]}"
    [[ "$line" =~ \ JobState=([^ ]+) ]] || continue
    state="${BASH_REMATCH[1]}"
    [[ "$line" =~ \ ExitCode=([^ ]+) ]] && code="${BASH_REMATCH[1]}" || code="?"
    echo "$task $state $code"
  done <<<"$record"
}

final_states="COMPLETED FAILED CANCELLED TIMEOUT NODE_FAIL PREEMPTED BOOT_FAIL DEADLINE OUT_OF_MEMORY"
last_summary=""
while :; do
  if ! states="$(task_states)"; then
    # A controller that restarts can be briefly unreachable; a job it no longer knows is not followed further.
    sleep "$poll"
    if ! states="$(task_states)"; then
      echo "slurm-sync: cannot follow job $job any more; see its output in $log_dir" >&2
      exit 1
    fi
  fi
  ended=0 total=0 running=0
  while read -r task state _; do
    [[ "$task" =~ ^[0-9]+$ ]] || continue
    total=$((total + 1))
    [ "$state" = "RUNNING" ] && running=$((running + 1))
    [[ " $final_states " == *" $state "* ]] && ended=$((ended + 1))
  done <<<"$states"
  summary="$ended of $shards tasks ended, $running running"
  if [ "$summary" != "$last_summary" ]; then
    echo "slurm-sync: job $job: $summary"
    last_summary="$summary"
  fi
  [ "$ended" -eq "$shards" ] && [ "$total" -eq "$shards" ] && break
  sleep "$poll"
done
trap - INT TERM HUP

failed=0
while read -r task state code; do
  [ "$state" = "COMPLETED" ] && [ "$code" = "0:0" ] && continue
  failed=$((failed + 1))
  log="$log_dir/tonvera-sync-${job}_$task.out"
  echo "slurm-sync: task $task of job $job failed: $state, exit code ${code%%:*}, signal ${code##*:} (output: $log)" >&2
  [ -r "$log" ] && tail -n 5 "$log" | sed 's/^/    /' >&2
done < <(sort -n <<<"$states")
if [ "$failed" -gt 0 ]; then
  echo "slurm-sync: $failed of $shards tasks failed; run the job again to finish the mirror" >&2
  exit 1
fi
echo "slurm-sync: all $shards tasks done"

# pair LABEL GOAL -- OURS... -- PEER...: runs ours and the peer alternately, $repeat times each, and prints
# a row of the best wall time of each (with its CPU time), the ratio and whether it meets GOAL.
# The caller defines timed CMD... (runs CMD as its bench needs and prints "wall cpu") and sets $repeat;
# pair_header TITLE prints the table's head. Sourced by the bench scripts.
pair_header() {
  printf "\n%-44s %7s %7s %6s  %-4s %-4s %7s %7s %6s\n" "$1" "wall" "peer" "ratio" "goal" "" "cpu" "peer" "ratio"
}

pair() {
  local label="$1" goal="$2"; shift 3
  local ours=() peer=()
  while [ "$1" != "--" ]; do ours+=("$1"); shift; done
  shift; peer=("$@")
  local ow="" oc="" pw="" pc="" w c
  for _ in $(seq "$repeat"); do
    read -r w c < <(timed "${ours[@]}")
    if [ -z "$ow" ] || awk "BEGIN{exit !($w < $ow)}"; then ow=$w; oc=$c; fi
    read -r w c < <(timed "${peer[@]}")
    if [ -z "$pw" ] || awk "BEGIN{exit !($w < $pw)}"; then pw=$w; pc=$c; fi
  done
  awk -v l="$label" -v ow="$ow" -v pw="$pw" -v oc="$oc" -v pc="$pc" -v g="$goal" \
    'BEGIN { r = ow / pw; printf "%-44s %7.2f %7.2f %6.3f  %-4s %-4s %7.2f %7.2f %6.3f\n",
             l, ow, pw, r, g, (r <= g ? "ok" : "SLOW"), oc, pc, (pc > 0 ? oc / pc : 0) }'
}

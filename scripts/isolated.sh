# The launcher of the scripts that make machines of their own: a folder of /var/tmp for the run,
# and a private mount and process namespace for its work, so that both end with the run, also when
# it fails or is stopped. A script calls take_back_on_exit before it adds anything to this
# machine, and may define undo_outside to take back what it added outside the folder, which
# returns non-zero for what it could not.

isolated_name=""
isolated_work=""
isolated_child=""

# unshare ignores the signals that would end it gently; once it is gone, every process of the
# namespace is killed, and its mounts end with them. Nothing here may stop the trap before it has
# undone all it can.
isolated_cleanup() {
  local status=$? undone=true
  set +e
  if [[ -n "${isolated_child}" ]]; then
    kill -KILL "${isolated_child}" 2>/dev/null
    wait "${isolated_child}" 2>/dev/null
  fi
  if [[ -n "${isolated_work}" ]]; then
    for _ in 1 2 3 4 5; do
      rm -rf --one-file-system "${isolated_work}" 2>/dev/null && break
      sleep 1
    done
    [[ -e "${isolated_work}" ]] &&
      { echo "${isolated_name}: could not remove ${isolated_work}" >&2; undone=false; }
  fi
  if declare -F undo_outside >/dev/null; then
    undo_outside || undone=false
  fi
  ${undone} || ((status)) || status=1
  exit "${status}"
}

# take_back_on_exit NAME: from now on, whatever ends the run first undoes what it made.
take_back_on_exit() {
  isolated_name=$1
  trap isolated_cleanup EXIT
  trap 'exit 130' INT
  trap 'exit 143' TERM
}

# run_isolated SCRIPT ARG...: runs SCRIPT --inside WORK ARG... in the namespace, WORK a new folder
# of /var/tmp (not /tmp, which may be mounted nodev, nosuid or noexec), and exits with its status.
# It is a session of its own, without the operator's terminal, so that nothing in there can ask
# on it; its /proc shows its own processes, whose ids newuidmap looks up there.
run_isolated() {
  local script=$1 status=0
  shift
  isolated_work=$(mktemp -d --tmpdir=/var/tmp "${isolated_name}.XXXXXX")
  unshare --mount --propagation private --pid --fork --kill-child --mount-proc \
    setsid --wait bash "${script}" --inside "${isolated_work}" "$@" </dev/null &
  isolated_child=$!
  wait "${isolated_child}" || status=$?
  isolated_child=""
  exit "${status}"
}

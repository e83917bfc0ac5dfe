#!/usr/bin/env bash
# Lets a test crash and bring back the PipeWire session that with-pipewire.sh started for it.
#   control.sh kill   SIGKILL to pipewire-pulse, or with MORVANDO_PIPEWIRE_KILL=daemon to pipewire
#                     and wireplumber
#   control.sh start  starts again what is not running; returns once clients are served
#   control.sh pause|resume  SIGSTOP or SIGCONT to the same daemons: a server that hangs
#   control.sh pin-recorder|unpin-recorder  the session's recorder kept on bell.monitor when the
#                     default sink changes, or let follow it again
set -euo pipefail
[ -n "${PIPEWIRE_SCRATCH:-}" ] || { echo "no PipeWire session (PIPEWIRE_SCRATCH)" >&2; exit 2; }
. "$(dirname "$0")/../../scripts/services.sh"
daemons=(pipewire-pulse)
[ "${MORVANDO_PIPEWIRE_KILL:-pulse}" = daemon ] && daemons=(wireplumber pipewire)
signal() {
    local name
    for name in "${daemons[@]}"; do
        kill "-$1" "$(cat "$PIPEWIRE_SCRATCH/$name.pid")"
    done
}
case "${1:-}" in
kill)
    if [ "${MORVANDO_PIPEWIRE_KILL:-pulse}" = daemon ]; then
        pipewire_kill_daemon
    else
        pipewire_kill_pulse
    fi
    ;;
start)
    # A daemon left hung (SIGSTOP) would pass for running.
    for name in pipewire wireplumber pipewire-pulse; do
        pid=$(cat "$PIPEWIRE_SCRATCH/$name.pid" 2>/dev/null) && kill -CONT "$pid" 2>/dev/null || true
    done
    pipewire_restart
    ;;
pin-recorder) pipewire_pin_recorder ;;
unpin-recorder) pipewire_unpin_recorder ;;
pause) signal STOP ;;
resume) signal CONT ;;
*)
    echo "usage: $0 kill|start|pause|resume|pin-recorder|unpin-recorder" >&2
    exit 2
    ;;
esac

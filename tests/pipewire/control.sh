#!/usr/bin/env bash
# Lets a test crash and bring back the PipeWire session that with-pipewire.sh started for it.
#   control.sh kill   SIGKILL to pipewire-pulse, or with MORVANDO_PIPEWIRE_KILL=daemon to pipewire
#                     and wireplumber
#   control.sh start  starts again what is not running; returns once clients are served
set -euo pipefail
[ -n "${PIPEWIRE_SCRATCH:-}" ] || { echo "no PipeWire session (PIPEWIRE_SCRATCH)" >&2; exit 2; }
. "$(dirname "$0")/../../scripts/services.sh"
case "${1:-}" in
kill)
    if [ "${MORVANDO_PIPEWIRE_KILL:-pulse}" = daemon ]; then
        pipewire_kill_daemon
    else
        pipewire_kill_pulse
    fi
    ;;
start) pipewire_restart ;;
*)
    echo "usage: $0 kill|start" >&2
    exit 2
    ;;
esac

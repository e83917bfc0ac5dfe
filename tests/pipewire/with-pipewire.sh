#!/usr/bin/env bash
# Runs a test against a private PipeWire session (pipewire, wireplumber, pipewire-pulse and the
# null sink "bell") instead of the PulseAudio server that scripts/test shares, and stops the
# session again. A test that kills its sound server does it through MORVANDO_SOUND_SERVER_CONTROL
# (control.sh): "--kill daemon" makes that kill pipewire and wireplumber, the default
# pipewire-pulse.
# Usage: with-pipewire.sh [--kill pulse|daemon] COMMAND [ARGS...]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
export MORVANDO_PIPEWIRE_KILL=pulse
if [ "${1:-}" = --kill ]; then
    MORVANDO_PIPEWIRE_KILL=$2
    shift 2
fi
for tool in pipewire wireplumber pipewire-pulse pw-cli dbus-daemon; do
    command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed"; exit 77; }
done
. "$here/../../scripts/services.sh"
trap pipewire_stop EXIT
pipewire_start || { tail -n 20 "$PIPEWIRE_SCRATCH"/*.log; exit 1; }
export MORVANDO_SOUND_SERVER_CONTROL="$here/control.sh"
echo "PipeWire session: $(pactl info | sed -n 's/^Server Name: //p'), sink $(pactl get-default-sink)"
status=0
"$@" || status=$?
exit $status

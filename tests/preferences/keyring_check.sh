#!/bin/sh
# Runs the keyring test against a private Secret Service: a D-Bus session of its own and
# gnome-keyring unlocked with a test password, in a private HOME and runtime folder.
# Usage: keyring_check.sh TEST_BINARY WORK_FOLDER
set -e
test_binary="$1"
work="$2"
rm -rf "$work"
mkdir -p "$work/home" "$work/runtime" "$work/config" "$work/data"
chmod 700 "$work/runtime"
export HOME="$work/home" XDG_RUNTIME_DIR="$work/runtime" XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data"
export QT_QPA_PLATFORM=offscreen
unset PARDEEL_CREDENTIALS
exec dbus-run-session -- sh -c '
    set -e
    eval "$(printf "test-password\n" | gnome-keyring-daemon --unlock --components=secrets)"
    export GNOME_KEYRING_CONTROL
    "$0" store
    stored="$(secret-tool lookup name smtp_password)"
    if [ "$stored" != "kEyring-Smtp-7" ]; then
        echo "FAIL: secret-tool lookup name smtp_password gave \"$stored\""
        exit 1
    fi
    echo "ok   secret-tool lookup name smtp_password gives the password"
    "$0" read
' "$test_binary"

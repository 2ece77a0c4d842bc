#!/bin/sh
# sign-release.sh with a password-protected key: the password through
# ZANDORI_SIGNING_PASSWORD signs; a wrong one fails with a clear text and
# leaves no manifest; a key without a password (the development key pair)
# still signs with no password given. The password never shows in what the
# script prints. Usage: sign_release_test.sh <path of sign-release.sh>
set -u
script=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0
check() {  # <what> <command>...
    what=$1
    shift
    if "$@"; then echo "ok: $what"; else echo "FAILED: $what"; failed=$((failed + 1)); fi
}

password='correct horse battery staple'
printf '%s\n%s\n' "$password" "$password" | minisign -G -p "$work/release.pub" -s "$work/release.key" >/dev/null 2>&1
minisign -G -W -p "$work/dev.pub" -s "$work/dev.key" >/dev/null 2>&1
printf 'launcher setup program\n' > "$work/zandori-setup"

sign() {  # <key> <manifest> [password]: runs the script with no terminal
    if [ $# -ge 3 ]; then
        ZANDORI_SIGNING_PASSWORD=$3 setsid sh "$script" --key "$1" --version 1.2.0 --out "$2" \
            --package "$work/zandori-setup" --url https://downloads.example/zandori-setup-1.2.0 \
            --platform linux-x86_64-setup </dev/null >"$work/said" 2>&1
    else
        setsid sh "$script" --key "$1" --version 1.2.0 --out "$2" \
            --package "$work/zandori-setup" --url https://downloads.example/zandori-setup-1.2.0 \
            --platform linux-x86_64-setup </dev/null >"$work/said" 2>&1
    fi
}

verifies() { minisign -V -q -p "$1" -m "$work/zandori-setup" -x "$work/zandori-setup.minisig" >/dev/null 2>&1; }
never_shown() { ! grep -qF "$password" "$work/said"; }

sign "$work/release.key" "$work/manifest.json" "$password"
check "the right password from the variable signs" [ $? -eq 0 ]
check "the manifest is written" [ -s "$work/manifest.json" ]
check "the signature verifies with the release key" verifies "$work/release.pub"
check "the password is not shown" never_shown

rm -f "$work/zandori-setup.minisig"
sign "$work/release.key" "$work/wrong.json" "not the password"
check "a wrong password fails" [ $? -ne 0 ]
check "it says so" grep -q "could not sign .*: wrong password for $work/release.key" "$work/said"
check "no manifest is written" [ ! -e "$work/wrong.json" ]
check "no signature is left" [ ! -e "$work/zandori-setup.minisig" ]

sign "$work/release.key" "$work/no-password.json"
check "a password-protected key without a terminal or variable fails" [ $? -ne 0 ]
check "it names the variable" grep -q "ZANDORI_SIGNING_PASSWORD" "$work/said"
check "no manifest is written without the password" [ ! -e "$work/no-password.json" ]

sign "$work/dev.key" "$work/dev.json"
check "the development key signs with no password" [ $? -eq 0 ]
check "its signature verifies" verifies "$work/dev.pub"

echo "$((15 - failed)) passed, $failed failed"
[ "$failed" -eq 0 ]

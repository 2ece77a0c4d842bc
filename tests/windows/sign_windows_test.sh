#!/bin/sh
# The Windows release signed with a throwaway certificate authority made here
# and now: the launcher, the setup and the uninstaller the setup installs all
# verify against that authority; a file changed after signing does not; a
# wrong password fails with a clear text and signs nothing; a release whose
# last signing fails leaves no setup behind; without a certificate the setup
# is built unsigned and says so in one line.
# Usage: sign_windows_test.sh <scripts/release folder> <zandori.exe>
set -u
release=$1
launcher=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0
passed=0
check() {  # <what> <command>...
    what=$1
    shift
    if "$@"; then
        echo "ok: $what"
        passed=$((passed + 1))
    else
        echo "FAILED: $what"
        failed=$((failed + 1))
    fi
}

# The authority, and a code-signing certificate it issued, kept with its key
# in a PKCS#12 file under a password.
password='correct horse battery staple'
openssl req -x509 -newkey rsa:2048 -nodes -keyout "$work/ca.key" -out "$work/ca.pem" -days 2 \
    -subj "/CN=Throwaway Test Authority" -addext "basicConstraints=critical,CA:TRUE" \
    -addext "keyUsage=critical,keyCertSign,cRLSign" 2>/dev/null
openssl req -newkey rsa:2048 -nodes -keyout "$work/signer.key" -out "$work/signer.csr" \
    -subj "/CN=Zandori Test Publisher" 2>/dev/null
printf 'basicConstraints=CA:FALSE\nkeyUsage=critical,digitalSignature\nextendedKeyUsage=codeSigning\n' >"$work/ext"
openssl x509 -req -in "$work/signer.csr" -CA "$work/ca.pem" -CAkey "$work/ca.key" -CAcreateserial \
    -out "$work/signer.pem" -days 2 -extfile "$work/ext" 2>/dev/null
printf '%s' "$password" | openssl pkcs12 -export -inkey "$work/signer.key" -in "$work/signer.pem" \
    -certfile "$work/ca.pem" -out "$work/signer.pfx" -passout stdin

verifies() { osslsigncode verify -CAfile "$work/ca.pem" -in "$1" >"$work/verify.txt" 2>&1; }
signed_by_us() { verifies "$1" && grep -q "Zandori Test Publisher" "$work/verify.txt"; }
never_shown() { ! grep -qF "$password" "$1"; }

# The release, signed.
ZANDORI_AUTHENTICODE_PFX="$work/signer.pfx" ZANDORI_AUTHENTICODE_PASSWORD=$password \
    sh "$release/windows-setup.sh" --version 0.1.0 --launcher "$launcher" --out "$work/setup.exe" \
    --website https://zandori.example/ >"$work/said" 2>&1
check "the signed release is built" [ $? -eq 0 ]
check "the password is not shown" never_shown "$work/said"
check "the setup verifies against the authority" signed_by_us "$work/setup.exe"
cp "$work/verify.txt" "$work/setup-verify.txt"

# What the setup installs: the launcher and the uninstaller it wrote.
# NSIS takes the folder after /D= as a Windows path, backslashes and all.
wine "$work/setup.exe" /S "/D=$(winepath -w "$work/installed" 2>/dev/null)" >/dev/null 2>&1
wineserver -w 2>/dev/null || true
check "the installed launcher verifies" signed_by_us "$work/installed/zandori.exe"
check "the installed uninstaller verifies" signed_by_us "$work/installed/uninstall.exe"
echo "--- osslsigncode verify, the installed uninstaller:"
cat "$work/verify.txt"
echo "--- osslsigncode verify, the setup:"
cat "$work/setup-verify.txt"
echo "---"
# Out of the profile again: its record would steer a later setup without /D=.
wine "$work/installed/uninstall.exe" /S >/dev/null 2>&1
wineserver -w 2>/dev/null || true

# A byte changed after signing, in the middle of the signed setup.
cp "$work/setup.exe" "$work/changed.exe"
size=$(wc -c <"$work/changed.exe")
printf 'X' | dd of="$work/changed.exe" bs=1 seek=$((size / 2)) conv=notrunc 2>/dev/null
check "a setup changed after signing fails" sh -c '! osslsigncode verify -CAfile "$1" -in "$2" >/dev/null 2>&1' \
    _ "$work/ca.pem" "$work/changed.exe"

# A wrong password: a clear text, and nothing signed.
cp "$launcher" "$work/one.exe"
cp "$launcher" "$work/two.exe"
ZANDORI_AUTHENTICODE_PFX="$work/signer.pfx" ZANDORI_AUTHENTICODE_PASSWORD='not the password' \
    sh "$release/sign-windows.sh" "$work/one.exe" "$work/two.exe" >"$work/said" 2>&1
check "a wrong password fails" [ $? -ne 0 ]
check "it says so" grep -q "could not sign .*one.exe: wrong password for .*signer.pfx" "$work/said"
check "the first file is left as it was" cmp -s "$launcher" "$work/one.exe"
check "the second file is left as it was" cmp -s "$launcher" "$work/two.exe"
ZANDORI_AUTHENTICODE_PFX="$work/signer.pfx" ZANDORI_AUTHENTICODE_PASSWORD='not the password' \
    sh "$release/windows-setup.sh" --version 0.1.0 --launcher "$launcher" --out "$work/wrong.exe" >"$work/said" 2>&1
check "a release with a wrong password fails" [ $? -ne 0 ]
check "and leaves no setup" [ ! -e "$work/wrong.exe" ]

# The last signing fails: the scripts as they are, beside a signer that
# refuses only the setup itself, which is signed once everything it carries is.
refusing="$work/tree/scripts/release"
mkdir -p "$refusing"
cp "$release"/*.sh "$refusing/"
ln -s "$(cd "$release/../.." && pwd)/packaging" "$work/tree/packaging"
mv "$refusing/sign-windows.sh" "$refusing/real-sign-windows.sh"
cat >"$refusing/sign-windows.sh" <<'EOF'
#!/bin/sh
for file in "$@"; do echo "$file" >>"$(dirname "$0")/asked"; done
case "$*" in
    *zandori-setup-0.1.0.exe) ZANDORI_AUTHENTICODE_PASSWORD='not the password' ;;
esac
exec sh "$(dirname "$0")/real-sign-windows.sh" "$@"
EOF
chmod +x "$refusing/sign-windows.sh"
mkdir "$work/release"
ZANDORI_AUTHENTICODE_PFX="$work/signer.pfx" ZANDORI_AUTHENTICODE_PASSWORD=$password \
    sh "$refusing/windows-setup.sh" --version 0.1.0 --launcher "$launcher" \
    --out "$work/release/zandori-setup-0.1.0.exe" --website https://zandori.example/ >"$work/said" 2>&1
check "a release whose last signing fails fails" [ $? -ne 0 ]
check "the signing of the setup was reached" grep -q 'zandori-setup-0\.1\.0\.exe$' "$refusing/asked"
check "and leaves no setup" [ ! -e "$work/release/zandori-setup-0.1.0.exe" ]
check "nor anything else where the setup was to go" [ -z "$(ls -A "$work/release")" ]

# No certificate: built, unsigned, one line.
sh "$release/windows-setup.sh" --version 0.1.0 --launcher "$launcher" --out "$work/unsigned.exe" >"$work/said" 2>&1
check "without a certificate the setup is built" [ $? -eq 0 ]
check "and says it is unsigned, in one line" sh -c '[ "$(wc -l <"$1")" -eq 1 ] && grep -q "unsigned" "$1"' _ "$work/said"
check "and carries no signature" sh -c '! osslsigncode verify -CAfile "$1" -in "$2" >/dev/null 2>&1' \
    _ "$work/ca.pem" "$work/unsigned.exe"

echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]

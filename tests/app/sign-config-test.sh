#!/usr/bin/env bash
# tools/sign-config as an operator runs it: a key pair whose signature openssl verifies over the
# configuration's exact bytes, and a refusal, with nothing written, of whatever the launcher would
# refuse to take signed.
set -euo pipefail
tool=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
fail() {
  echo "FAIL: $*" >&2
  exit 1
}

"$tool" keygen keys >/dev/null
[ "$(stat -c %a keys/config-key.pem)" = 600 ] || fail "the private key is readable by others"
grep -q -- '-----BEGIN PUBLIC KEY-----' keys/config-key.pub.pem || fail "no public key"
"$tool" keygen keys >/dev/null 2>&1 && fail "keygen replaced an existing key pair"

digest=$(printf 'game' | sha256sum | cut -d' ' -f1)
good='{"path":"/opt/g","gamePath":"http://cdn.test/p.7z","packageName":"p.7z","serial":3,"packageSize":4,"packageSha256":"'"$digest"'"}'
printf '%s\n' "$good" >cfg.json
"$tool" sign keys/config-key.pem cfg.json >/dev/null
openssl dgst -sha256 -verify keys/config-key.pub.pem -signature cfg.json.sig cfg.json >/dev/null ||
  fail "the signature does not verify"

# Each of these is refused, and no signature is left for it.
refused=(
  'not json'
  '["path","gamePath","packageName"]'
  '{"path":"/opt/g","gamePath":"http://cdn.test/p.7z","packageName":"p.7z","packageSize":4,"packageSha256":"'"$digest"'"}'
  '{"path":"/opt/g","gamePath":"http://cdn.test/p.7z","packageName":"p.7z","serial":-1,"packageSize":4,"packageSha256":"'"$digest"'"}'
  '{"path":"/opt/g","gamePath":"http://cdn.test/p.7z","packageName":"p.7z","serial":"3","packageSize":4,"packageSha256":"'"$digest"'"}'
  '{"path":"/opt/g","gamePath":"http://cdn.test/p.7z","packageName":"p.7z","serial":3,"packageSha256":"'"$digest"'"}'
  '{"path":"/opt/g","gamePath":"http://cdn.test/p.7z","packageName":"p.7z","serial":3,"packageSize":4}'
  '{"path":"/opt/g","gamePath":"http://cdn.test/p.7z","packageName":"p.7z","serial":3,"packageSize":4,"packageSha256":"abc"}'
  '{"path":"/opt/g","packageName":"p.7z","serial":3,"packageSize":4,"packageSha256":"'"$digest"'"}'
)
for body in "${refused[@]}"; do
  printf '%s\n' "$body" >bad.json
  if "$tool" sign keys/config-key.pem bad.json >/dev/null 2>&1; then fail "signed: $body"; fi
  [ ! -e bad.json.sig ] || fail "a signature was left for: $body"
done
echo "sign-config: keys, a verified signature and ${#refused[@]} refusals"

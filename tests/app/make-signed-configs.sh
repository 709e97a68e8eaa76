#!/usr/bin/env bash
# make-signed-configs.sh OUT_DIR: the signed configurations the check's tests serve, made at build
# time on the build machine (the Windows test programs cannot run openssl under Wine). Key pairs: a
# and b, which the tests build in (built-in.pem holds both), x, which they do not, and p384 of
# another curve. Each configuration NAME.json is signed by each key as NAME.json.KEY.sig.
set -euo pipefail
out=$1
rm -rf "$out"
mkdir -p "$out"
cd "$out"
for key in a b x; do
  openssl ecparam -name prime256v1 -genkey -noout -out "$key.pem"
  openssl ec -in "$key.pem" -pubout -out "$key.pub.pem" 2>/dev/null
done
cat a.pub.pem b.pub.pem >built-in.pem
# A key of another curve, which verifies its own signatures as well as P-256 does.
openssl ecparam -name secp384r1 -genkey -noout -out p384.pem
openssl ec -in p384.pem -pubout -out p384.pub.pem 2>/dev/null

digest=9f86d081884c7d659a2feaa0c55ad015a3bf4f1b2b0b822cd15d6c15b0f00a08
# config SERIAL_MEMBER SIZE_MEMBER DIGEST_MEMBER: a configuration with those members (each may be
# empty), pretty-printed as an operator's editor leaves it, its line ends part of what is signed.
config() {
  printf '{\n  "path": "/opt/g",\n  "gamePath": "http://cdn.test/p.7z",\n  "packageName": "p.7z"%b%b%b\n}\n' "$@"
}
config ',\n  "serial": 7' ',\n  "packageSize": 1234' ",\n  \"packageSha256\": \"$digest\"" >serial-7.json
config ',\n  "serial": 4' ',\n  "packageSize": 1234' ",\n  \"packageSha256\": \"$digest\"" >serial-4.json
config ',\n  "serial": 0' ',\n  "packageSize": 1234' ",\n  \"packageSha256\": \"$digest\"" >serial-0.json
config '' ',\n  "packageSize": 1234' ",\n  \"packageSha256\": \"$digest\"" >no-serial.json
config ',\n  "serial": 7' '' ",\n  \"packageSha256\": \"$digest\"" >no-size.json
config ',\n  "serial": 7' ',\n  "packageSize": 1234' '' >no-digest.json
config ',\n  "serial": "7"' ',\n  "packageSize": 1234' ",\n  \"packageSha256\": \"$digest\"" >serial-text.json
for body in *.json; do
  for key in a b x p384; do
    openssl dgst -sha256 -sign "$key.pem" -out "$body.$key.sig" "$body"
  done
done

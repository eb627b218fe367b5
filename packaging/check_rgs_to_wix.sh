#!/usr/bin/env bash
# check_rgs_to_wix.sh TOOL: the rows generator on small scripts of its own.
# The rows it writes for both scopes, byte for byte (escapes of formatted
# text and of XML, the variables as references, numbers as the registrar
# reads them, an empty key as a row of its own, the scripts' order); the
# 32-bit view's interface rows; the key path marked; and the scripts and key
# paths it refuses, with no output left behind.
set -euo pipefail
tool=${1:?usage: check_rgs_to_wix.sh TOOL}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

printf '%s\r\n' "HKCR" "{" "	NoRemove CLSID" "	{" "		ForceRemove {G} = s '#x [y]'" "		{" \
  "			InprocServer32 = s '%MODULE%'" "			{" "				val ThreadingModel = s 'it''s'" "			}" \
  "			ForceRemove Programmable" "			HELPDIR = s '%MODULEFOLDER%\\help'" "		}" "	}" "}" >"$work/classes.rgs"
printf '%s\n' "HKLM { K { val N = d 007 val 'a&b' = s '<&>' } }" >"$work/machine.rgs"

head='<?xml version="1.0" encoding="utf-8"?>
<!-- Generated from the module'"'"'s registration scripts; do not edit. -->
<Include>'
cat >"$work/machine.expected" <<EOF
$head
  <RegistryValue Root="HKCR" Key="CLSID\\{G}" Type="string" Value="##x [\\[]y[\\]]"/>
  <RegistryValue Root="HKCR" Key="CLSID\\{G}\\InprocServer32" Type="string" Value="[#f.dll]"/>
  <RegistryValue Root="HKCR" Key="CLSID\\{G}\\InprocServer32" Name="ThreadingModel" Type="string" Value="it&apos;s"/>
  <RegistryValue Root="HKCR" Key="CLSID\\{G}\\Programmable" Name="*" Type="string" Value=""/>
  <RegistryValue Root="HKCR" Key="CLSID\\{G}\\HELPDIR" Type="string" Value="[INSTALLFOLDER]\\help"/>
  <RegistryValue Root="HKLM" Key="K" Name="N" Type="integer" Value="7"/>
  <RegistryValue Root="HKLM" Key="K" Name="a&amp;b" Type="string" Value="&lt;&amp;&gt;"/>
</Include>
EOF
cat >"$work/user.expected" <<EOF
$head
  <RegistryValue Root="HKCU" Key="Software\\Classes\\CLSID\\{G}" Type="string" Value="##x [\\[]y[\\]]"/>
  <RegistryValue Root="HKCU" Key="Software\\Classes\\CLSID\\{G}\\InprocServer32" Type="string" Value="[#f.dll]"/>
  <RegistryValue Root="HKCU" Key="Software\\Classes\\CLSID\\{G}\\InprocServer32" Name="ThreadingModel" Type="string" Value="it&apos;s"/>
  <RegistryValue Root="HKCU" Key="Software\\Classes\\CLSID\\{G}\\Programmable" Name="*" Type="string" Value=""/>
  <RegistryValue Root="HKCU" Key="Software\\Classes\\CLSID\\{G}\\HELPDIR" Type="string" Value="[INSTALLFOLDER]\\help"/>
  <RegistryValue Root="HKCU" Key="K" Name="N" Type="integer" Value="7"/>
  <RegistryValue Root="HKCU" Key="K" Name="a&amp;b" Type="string" Value="&lt;&amp;&gt;"/>
</Include>
EOF
for scope in machine user; do
  if ! "$tool" "$scope" f.dll INSTALLFOLDER "$work/$scope.wxi" "$work/classes.rgs" "$work/machine.rgs"; then
    fail "$scope: the tool refused valid scripts"
  elif ! diff -u "$work/$scope.expected" "$work/$scope.wxi"; then
    fail "$scope: rows differ"
  fi
done

# The interfaces alone for the 32-bit view, the first row of the key asked
# for (in any case) marked as the key path.
printf '%s\n' "HKCR { NoRemove Interface { {I} = s 'IThing' { ProxyStubClsid32 = s '{P}' } } NoRemove CLSID { {G} = s 'c' } }" \
  "HKLM { Interface { V = s 'not a class' } }" >"$work/interfaces.rgs"
cat >"$work/machine32.expected" <<EOF
$head
  <RegistryValue Root="HKCR" Key="Interface\\{I}" Type="string" Value="IThing" KeyPath="yes"/>
  <RegistryValue Root="HKCR" Key="Interface\\{I}\\ProxyStubClsid32" Type="string" Value="{P}"/>
</Include>
EOF
if ! "$tool" machine32 f.dll INSTALLFOLDER "$work/machine32.wxi" '--key-path=interface\{i}' "$work/interfaces.rgs"; then
  fail "machine32: the tool refused valid scripts"
elif ! diff -u "$work/machine32.expected" "$work/machine32.wxi"; then
  fail "machine32: rows differ"
fi
"$tool" user f.dll INSTALLFOLDER "$work/keypath.wxi" '--key-path=K' "$work/classes.rgs" "$work/machine.rgs" ||
  fail "user with a key path: refused"
[ "$(grep -c 'KeyPath=' "$work/keypath.wxi")" = 1 ] &&
  grep -qF '<RegistryValue Root="HKCU" Key="K" Name="N" Type="integer" Value="7" KeyPath="yes"/>' "$work/keypath.wxi" ||
  fail "user with a key path: not exactly the first row of K marked: $(grep KeyPath "$work/keypath.wxi")"
rm -f "$work/out.wxi"
if "$tool" user f.dll INSTALLFOLDER "$work/out.wxi" '--key-path=Missing' "$work/classes.rgs" 2>"$work/err"; then
  fail "a key path of no row: accepted"
elif [ -e "$work/out.wxi" ] || ! grep -q "Missing" "$work/err"; then
  fail "a key path of no row: output written or the key not named: $(cat "$work/err")"
fi

# Refused: a script the registrar would refuse, and one with a byte beyond
# ASCII (the module reads its scripts in the ANSI code page of the machine it
# runs on).
printf '%s\n' "HKCR { A = s 'open }" >"$work/unterminated.rgs"
printf '%s\n' "HKCR { A { val X = d 4294967296 } }" >"$work/too-large.rgs"
printf 'HKCR { A = s \x27caf\xc3\xa9\x27 }\n' >"$work/non-ascii.rgs"
for bad in unterminated too-large non-ascii; do
  rm -f "$work/out.wxi"
  if "$tool" machine f.dll INSTALLFOLDER "$work/out.wxi" "$work/classes.rgs" "$work/$bad.rgs" 2>"$work/err"; then
    fail "$bad: accepted"
  elif [ -e "$work/out.wxi" ]; then
    fail "$bad: output written"
  elif ! grep -q "$bad.rgs" "$work/err"; then
    fail "$bad: the message does not name the script: $(cat "$work/err")"
  fi
done

[ "$failures" -eq 0 ] || exit 1
echo "rgs_to_wix: rows of both scopes and of the 32-bit view exact, key paths marked, bad scripts and key paths refused"

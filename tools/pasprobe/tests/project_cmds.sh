#!/usr/bin/env bash
# Output and exit statuses of: project, project-info, analyze.
# Usage: project_cmds.sh PATH_TO_PASPROBE
set -uo pipefail
probe=$1
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
. "$(dirname "$0")/expect.bash"

mkdir -p "$tmp/app" "$tmp/common"
cat >"$tmp/app/App.dproj" <<'XML'
<Project xmlns="http://schemas.microsoft.com/developer/msbuild/2003">
  <PropertyGroup>
    <MainSource>App.dpr</MainSource>
    <Config Condition="'$(Config)'==''">Debug</Config>
    <Platform Condition="'$(Platform)'==''">Win32</Platform>
  </PropertyGroup>
  <PropertyGroup Condition="'$(Config)'=='Debug'">
    <DCC_Define>DEBUG;;TRACE;</DCC_Define>
    <DCC_UnitSearchPath>..\common;$(Platform)</DCC_UnitSearchPath>
    <DCC_Namespace>System;Vcl</DCC_Namespace>
    <DCC_UnitAlias>WinTypes=Winapi.Windows;Bad</DCC_UnitAlias>
    <UsePackages>true</UsePackages>
    <DCC_UsePackage>rtl;vcl</DCC_UsePackage>
  </PropertyGroup>
  <PropertyGroup Condition="'$(Config)'=='Release'">
    <DCC_Define>RELEASE</DCC_Define>
  </PropertyGroup>
</Project>
XML
printf 'program App;\nuses Helper in '"'"'..\\common\\Helper.pas'"'"', SysUtils;\nbegin\nend.\n' >"$tmp/app/App.dpr"
printf 'unit Helper;\ninterface\nuses Missing;\nimplementation\nend.\n' >"$tmp/common/Helper.pas"
printf 'package Core;\nrequires rtl, vcl;\ncontains Helper in '"'"'Helper.pas'"'"';\nend.\n' >"$tmp/common/Core.dpk"

expect "project debug" 0 "name: App
main source: $tmp/app/App.dpr
package: App (program)
config: Debug, platform: Win32
defines:
  DEBUG
  
  TRACE
search paths:
  $tmp/common
  $tmp/app/Win32
unit scopes:
  System
  Vcl
aliases:
  WinTypes=Winapi.Windows
packages:
  rtl
  vcl" -- project "$tmp/app/App.dproj"
expect "project release" 0 "name: App
main source: $tmp/app/App.dpr
package: App (program)
config: Release, platform: Win64
defines:
  RELEASE
search paths:
unit scopes:
aliases:
packages: none" -- project "$tmp/app/App.dproj" --config Release --platform Win64
expect "project missing" 1 "" -- project "$tmp/app/None.dproj"
expect "project no file" 2 "" -- project

expect "project-info program" 0 "requires:
uses:
  Helper in '../common/Helper.pas'
  SysUtils" -- project-info "$tmp/app/App.dpr"
expect "project-info package" 0 "requires:
  rtl
  vcl
uses:
  Helper in 'Helper.pas'" -- project-info "$tmp/common/Core.dpk"

out=$("$probe" analyze "$tmp/app/App.dproj" 2>"$tmp/stderr")
status=$?
lines=$(printf '%s\n' "$out" | grep -v '^time:')
want="project: App
units: 2 (4 without source)
lines: 11
diagnostics: 0"
if [ "$status" != 0 ] || [ "$lines" != "$want" ]; then
  echo "FAIL analyze: status $status, stdout '$out'"
  failures=$((failures + 1))
fi

[ "$failures" = 0 ] || exit 1
echo "project commands: all passed"

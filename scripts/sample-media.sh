#!/usr/bin/env bash
# Makes a sample driver media folder with the launcher in it and prints how to run it.
#   scripts/sample-media.sh BUILD_DIR [MEDIA_FOLDER]
# The media folder (default BUILD_DIR/samples/media) gets a copy of Quenlo (a copy, not a link:
# the program looks for Setup.ini in its own folder, and the kernel resolves links to the real
# one), a Setup.ini whose texts come from the language files beside it, and a licence text.
set -euo pipefail
build="$(cd "${1:?give the build folder}" && pwd)"
media="${2:-$build/samples/media}"

if [ ! -x "$build/bin/Quenlo" ]; then
  ninja -C "$build" Quenlo >/dev/null
fi
mkdir -p "$media/Licenses/en_US" "$media/Install/Config/NLS" "$media/Driver"
cp "$build/bin/Quenlo" "$media/Quenlo"
printf '%s\r\n' \
  '[Setup]' \
  'Language=en_US' \
  'App_Title=%AppTitle%' \
  'App_Head=<b>%LicenceHead%</b>' \
  'App_Foot=%LicenceFoot%' \
  'App_File=.\Licenses\%Language%\eula.txt' \
  'App_Button1=<center>%Accept%</center>' \
  'App_Button2=<center>%Decline%</center>' \
  'Nav_Title=%Destination%' \
  'Nav_CopyProgressTitle=%Copying%' \
  'Nav_Foot=%CopyingFile%' \
  'Nav_DefaultDir=C:\Drivers' \
  'Nav_Button1=%Browse%' \
  'Nav_Button2=%OK%' \
  'Nav_Button3=%Cancel%' \
  'ADMIN_Install_Title=%InstallTitle%' \
  'ADMIN_Extract_Install_Title=%CopyTitle%' \
  'ADMIN_Install_Radio=%InstallRadio%' \
  'ADMIN_Extract_Install_Radio=%CopyRadio%' \
  'APW_Install_Title=%ApwInstallTitle%' \
  'APW_Extract_Install_Title=%ApwCopyTitle%' \
  'APW_Install_Radio=%ApwInstallRadio%' \
  'APW_Extract_Install_Radio=%ApwCopyRadio%' \
  'DriverInstTitle=%DriverInstTitle%' \
  'DriverInstText=%DriverInstText%' \
  'PackageType=Admin' \
  'Copydir=Driver' \
  'HideEULA=false' \
  'InstallPath=%ExtrPath%\Driver\Setup.exe' \
  'InstallPath64=%ExtrPath%\Driver\Setup.exe' \
  > "$media/Setup.ini"
printf 'Sample licence agreement.\r\n' > "$media/Licenses/en_US/eula.txt"
# The texts in English; "#DEFAULT#" leaves the dialog face to the language's default.
printf '%s\r\n' \
  '[Global]' \
  'DefaultFont=#DEFAULT#' \
  'AppTitle=%Brand% printer driver setup' \
  'LicenceHead=Please read the licence agreement.' \
  'LicenceFoot=Do you accept all the terms of the agreement?' \
  'Accept=Accept' \
  'Decline=Decline' \
  'Destination=Destination' \
  'Copying=Copying files' \
  'CopyingFile=Copying %s' \
  'Browse=Browse...' \
  'OK=OK' \
  'Cancel=Cancel' \
  'OverwriteFileTitle=Overwrite' \
  'OverwriteFile=This file already exists in the destination. Replace it?' \
  'Yes=Yes' \
  'YesToAll=Yes to all' \
  'No=No' \
  'NoToAll=No to all' \
  'InstallTitle=Install the printer driver straight from this media.' \
  'CopyTitle=Copy the driver files to a folder first, then install them from there.' \
  'InstallRadio=Install now' \
  'CopyRadio=Copy, then install' \
  'ApwInstallTitle=Add the printer with the driver package installer.' \
  'ApwCopyTitle=Copy the driver package to a folder first, then add the printer from there.' \
  'ApwInstallRadio=Add the printer now' \
  'ApwCopyRadio=Copy the package, then add the printer' \
  'DriverInstTitle=Driver package' \
  'DriverInstText=The driver package installer has finished.' \
  'DirBrowse=Choose the destination folder ($LANGUAGE$)' \
  > "$media/Install/Config/NLS/en_US.nls"
# Texts every language shares.
printf '%s\r\n' '[Global]' 'Brand=Quenlo' > "$media/Install/Config/NLS/Common.nls"

echo "Sample media: $media"
echo "Run the launcher with:  $media/Quenlo"

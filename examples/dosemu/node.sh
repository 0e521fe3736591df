#!/bin/sh
# One node of a RemoteAccess BBS under dosemu2, with the door on Linux beside it.
#
#   sh node.sh N
#
# The caller's line is a pseudo-terminal, /run/bbs/nodeN.com: the emulator's COM1
# ($_com1 = "/run/bbs/nodeN.com" in the node's dosemu2 configuration) and the door's
# JOLTO_COM1, made by whatever stands for the node's modem (a socat link to the caller's
# TCP connection, for one). The emulator starts in the node's directory, where the BBS writes
# DorInfo1.Def and ExitInfo.Bbs, so that the door it starts through JOLTO.BAT begins there.
set -eu
node=$1
# The directory dosemu2 shows as drive C:, and RA as the BBS has it.
JOLTO_DRIVE_C=/srv/bbs/c
RA='C:\RA'
# COM1 of the node's DorInfo1.Def is this pseudo-terminal on Linux.
JOLTO_COM1=/run/bbs/node$node.com
# What JOLTO.BAT runs with "UNIX -e JOLTO_DOOR".
JOLTO_DOOR=/usr/bin/jolto
export JOLTO_DRIVE_C RA JOLTO_COM1 JOLTO_DOOR
cd "$JOLTO_DRIVE_C/RA/NODE$node"
exec dosemu

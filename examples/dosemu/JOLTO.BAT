@ECHO OFF
REM The door for a caller of RemoteAccess under dosemu2: RA runs this batch file as
REM the door (for example with "*C /C C:\RA\JOLTO.BAT"). dosemu2's UNIX command
REM runs the Linux command held in the Linux environment variable JOLTO_DOOR, which
REM node.sh sets before the emulator starts, and returns when the door has ended.
UNIX -e JOLTO_DOOR

@echo off
rem linetrail on DOS: installs the graphics service, plays the demo, waits for a
rem key, then removes the service and puts text mode back. Needs a 386 or later
rem and a VGA.
LTVIDEO
if errorlevel 1 goto end
LTRAIL
pause > NUL
LTVIDEO /U > NUL
:end

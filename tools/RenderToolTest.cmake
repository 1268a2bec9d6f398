# Runs mirvado-render with good and bad arguments and checks exit codes and the files written.
#   cmake -DRENDER=path/to/mirvado-render -DWORK_DIR=dir [-DEMULATOR=a|b|c] -P RenderToolTest.cmake
cmake_minimum_required(VERSION 3.25)

string(REPLACE "|" ";" Emulator "${EMULATOR}")
file(REMOVE_RECURSE "${WORK_DIR}")
file(MAKE_DIRECTORY "${WORK_DIR}")
set(Failures 0)

function(fail Message)
  message(SEND_ERROR "${Message}")
endfunction()

# Runs the tool; sets Status, Out and Err in the caller.
function(render)
  execute_process(COMMAND ${Emulator} "${RENDER}" ${ARGN}
    RESULT_VARIABLE Result OUTPUT_VARIABLE Output ERROR_VARIABLE Errors TIMEOUT 120)
  set(Status "${Result}" PARENT_SCOPE)
  set(Out "${Output}" PARENT_SCOPE)
  set(Err "${Errors}" PARENT_SCOPE)
endfunction()

function(expect_status Expected)
  render(${ARGN})
  if(NOT Status STREQUAL "${Expected}")
    fail("mirvado-render ${ARGN}: exit status ${Status}, expected ${Expected}\n${Err}")
  endif()
  if(NOT Expected STREQUAL "0")
    string(REGEX MATCHALL "\n" Lines "${Err}")
    list(LENGTH Lines LineCount)
    if(NOT Err MATCHES "^mirvado-render: " OR NOT LineCount EQUAL 1)
      fail("mirvado-render ${ARGN}: expected one error line, got '${Err}'")
    endif()
  endif()
endfunction()

# Bytes of a file as lower-case hex.
function(bytes_at File Offset Count OutVar)
  file(READ "${File}" Hex OFFSET ${Offset} LIMIT ${Count} HEX)
  set(${OutVar} "${Hex}" PARENT_SCOPE)
endfunction()

function(expect_bytes File Offset Expected What)
  string(LENGTH "${Expected}" HexLength)
  math(EXPR Count "${HexLength} / 2")
  bytes_at("${File}" ${Offset} ${Count} Got)
  if(NOT Got STREQUAL Expected)
    fail("${File}: ${What} is ${Got}, expected ${Expected}")
  endif()
endfunction()

function(expect_size File Expected)
  file(SIZE "${File}" Size)
  if(NOT Size EQUAL Expected)
    fail("${File}: ${Size} bytes, expected ${Expected}")
  endif()
endfunction()

function(expect_no_file File)
  if(EXISTS "${File}")
    fail("${File} was written although the run failed")
  endif()
endfunction()

# --help
render(--help)
if(NOT Status STREQUAL "0" OR NOT Out MATCHES "usage: mirvado-render")
  fail("--help: status ${Status}, output '${Out}'")
endif()

# A 200-pixel BMP: 54 header bytes and 200 rows of 600 bytes (no padding needed).
set(Bmp "${WORK_DIR}/face.bmp")
expect_status(0 --size 200 --time 10:10:20 --out "${Bmp}")
expect_size("${Bmp}" 120054)
expect_bytes("${Bmp}" 0 "424d" "signature")
expect_bytes("${Bmp}" 18 "c8000000c8000000" "width and height")
expect_bytes("${Bmp}" 28 "1800" "bits per pixel")
# Bottom-left pixel: the default background 0xCCCCCC.
expect_bytes("${Bmp}" 54 "cccccc" "bottom-left pixel")
# 50 pixels below the centre, away from every hand at 10:10:20: the white dial.
math(EXPR Offset "54 + (199 - 150) * 600 + 100 * 3")
expect_bytes("${Bmp}" ${Offset} "ffffff" "dial pixel")

# Rewriting an existing file with a smaller picture (rows of 27 bytes padded to 28) leaves no
# temporary file behind.
expect_status(0 --time 01:02:03.5 --size 9 --out "${Bmp}")
expect_size("${Bmp}" 306)
expect_bytes("${Bmp}" 18 "0900000009000000" "width and height")
file(GLOB Leftovers "${WORK_DIR}/*tmp*")
if(Leftovers)
  fail("temporary files left behind: ${Leftovers}")
endif()

# A PNG, extension in upper case, custom background (0x00BBGGRR 0x00FF00 is pure green). Its
# pixels are deflated: the unit tests read them back; here the file's frame, and pngcheck, where
# installed, as a strict reader of the whole file (chunk CRCs, the zlib stream, the scanlines).
find_program(PngCheck pngcheck)
function(expect_valid_png File)
  expect_bytes("${File}" 0 "89504e470d0a1a0a" "signature")
  expect_bytes("${File}" 8 "0000000d49484452" "IHDR chunk")
  file(SIZE "${File}" Size)
  math(EXPR IendAt "${Size} - 12")
  expect_bytes("${File}" ${IendAt} "0000000049454e44ae426082" "IEND chunk at the end")
  if(PngCheck)
    execute_process(COMMAND "${PngCheck}" "${File}"
      RESULT_VARIABLE Result OUTPUT_VARIABLE Output ERROR_VARIABLE Output)
    if(NOT Result EQUAL 0)
      fail("pngcheck ${File}: ${Output}")
    endif()
  endif()
endfunction()
if(NOT PngCheck)
  message(STATUS "pngcheck not installed: PNG files checked by their frame only")
endif()

set(Png "${WORK_DIR}/face.PNG")
expect_status(0 --size 50 --time 23:59:59.999 --no-text --back 0x00FF00 --out "${Png}")
expect_valid_png("${Png}")
expect_bytes("${Png}" 16 "000000320000003208020000" "width, height and pixel format")
# The same face as a bitmap: the background reaches the corners (blue, green, red).
expect_status(0 --size 50 --time 23:59:59.999 --no-text --back 0x00FF00 --out "${WORK_DIR}/green.bmp")
expect_bytes("${WORK_DIR}/green.bmp" 54 "00ff00" "bottom-left pixel")

# A 400 face compresses to a few kilobytes (stored, its scanlines alone are 480 KB).
set(Png400 "${WORK_DIR}/face-400.png")
expect_status(0 --size 400 --time 10:10:20 --out "${Png400}")
expect_valid_png("${Png400}")
expect_bytes("${Png400}" 16 "000001900000019008020000" "width, height and pixel format")
file(SIZE "${Png400}" Size400)
message(STATUS "400 face at 10:10:20: ${Size400} bytes of PNG")
if(Size400 GREATER 32768)
  fail("${Png400}: ${Size400} bytes, expected at most 32 KB")
endif()

# Bad arguments: status 2, one error line, no file.
set(Bad "${WORK_DIR}/bad.bmp")
foreach(Case
    "--bogus|--out|${Bad}"
    "--size|200|--out|${Bad}|extra"
    "--time|25:00:00|--out|${Bad}"
    "--time|10:10|--out|${Bad}"
    "--time|10:60:00|--out|${Bad}"
    "--time|10:10:20.1234|--out|${Bad}"
    "--time|10:10:20.|--out|${Bad}"
    "--time|10:10:20x|--out|${Bad}"
    "--size|abc|--out|${Bad}"
    "--size|12x|--out|${Bad}"
    "--size|99999999999|--out|${Bad}"
    "--back|red|--out|${Bad}"
    "--back|0x1000000|--out|${Bad}"
    "--out|${Bad}|--size"
    "--size|200"
    "--out|${WORK_DIR}/face.gif"
    "--out|${WORK_DIR}/face"
    "--out|${WORK_DIR}/no-such-folder/face.bmp")
  string(REPLACE "|" ";" Arguments "${Case}")
  expect_status(2 ${Arguments})
  expect_no_file("${Bad}")
endforeach()
expect_no_file("${WORK_DIR}/face.gif")
expect_no_file("${WORK_DIR}/no-such-folder")

# Sizes that give no picture: status 1, no file.
foreach(Size 3 0 -5 6689 10000)
  expect_status(1 --size ${Size} --time 10:10:20 --out "${Bad}")
  expect_no_file("${Bad}")
endforeach()

# A file that cannot be written: the message names the file asked for and gives the system's
# reason, never the temporary file.
function(expect_write_error Expected Reason Out)
  render(--size 20 --time 10:10:20 --out "${Out}")
  if(NOT Status STREQUAL "${Expected}")
    fail("--out ${Out}: exit status ${Status}, expected ${Expected}")
  endif()
  if(NOT Err MATCHES "^mirvado-render: cannot write [^\n]*: ${Reason}\n$")
    fail("--out ${Out}: expected '${Reason}', got '${Err}'")
  endif()
  if(Err MATCHES "\\.tmp|\\.mirvado-render")
    fail("--out ${Out}: the message names the temporary file: '${Err}'")
  endif()
endfunction()

expect_write_error(2 "No such file or directory" "${WORK_DIR}/no-such-folder/face.bmp")
if(NOT Emulator)
  # Linux file names: 255 bytes fit, whatever the tool needs beside them.
  string(REPEAT "n" 251 Stem)
  expect_status(0 --size 20 --time 10:10:20 --out "${WORK_DIR}/${Stem}.bmp")
  string(REPEAT "n" 300 Stem)
  expect_write_error(2 "File name too long" "${WORK_DIR}/${Stem}.bmp")
  # A file size limit fails the write as a full disk would (the signal ignored, as a shell can).
  execute_process(COMMAND sh -c "trap '' XFSZ; ulimit -f 1; exec \"$0\" --size 200 --out \"$1\""
      "${RENDER}" "${WORK_DIR}/limited.bmp"
    RESULT_VARIABLE Status ERROR_VARIABLE Err TIMEOUT 120)
  if(NOT Status STREQUAL "2" OR NOT Err MATCHES "^mirvado-render: cannot write [^\n]*limited.bmp: File too large\n$")
    fail("writing beyond the file size limit: status ${Status}, '${Err}'")
  endif()
  expect_no_file("${WORK_DIR}/limited.bmp")
  file(GLOB Leftovers "${WORK_DIR}/.*tmp" "${WORK_DIR}/*tmp*")
  if(Leftovers)
    fail("temporary files left behind: ${Leftovers}")
  endif()
endif()

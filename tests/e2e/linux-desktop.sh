#!/usr/bin/env bash
# Linux desktop habits of the program, run by run-linux.sh with its driver: --help and --version
# answered without a window, other arguments ignored.

# --help and --version print and end at once, with a display there, and write no settings.
scenario_help_version() {
  drv_new_instance
  local out status bad=""
  out=$(cd "$DRV_DIR" && timeout 10 ./mirvado --version 2>&1); status=$?
  [ $status = 0 ] && [ "$out" = "$E2E_TITLE_SV" ] || bad+="--version: status $status, said '$out'; "
  out=$(cd "$DRV_DIR" && timeout 10 ./mirvado /ENGLISH --help 2>&1); status=$?
  [ $status = 0 ] || bad+="--help: status $status; "
  local needle
  for needle in "Usage: mirvado" /SWEDISH /ENGLISH --version F1 F12 Ctrl+Q mirvado.INI XDG_CONFIG_HOME; do
    grep -qF -- "$needle" <<<"$out" || bad+="--help does not mention $needle; "
  done
  [ -e "$DRV_DIR/mirvado.INI" ] && bad+="a settings file was written; "
  e2e_window_exists "$E2E_TITLE_EN" && bad+="a window was opened; "
  [ -z "$bad" ] && e2e_pass help_version || e2e_fail help_version "$bad"
}

# Arguments the program does not know are passed over; the language switch after them counts.
scenario_other_arguments_ignored() {
  E2E_EXPECT_TITLE=$E2E_TITLE_SV e2e_launch "$DRV_ENGLISH" -x --bogus /swedish ||
    { e2e_fail other_arguments_ignored "no Swedish window"; e2e_cleanup; return; }
  drv_running && e2e_pass other_arguments_ignored || e2e_fail other_arguments_ignored "ended"
  e2e_cleanup
}

E2E_SCENARIOS+=(scenario_help_version scenario_other_arguments_ignored)

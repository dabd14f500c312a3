#!/usr/bin/env bash
# Runs the stand-in tests whose tables are then read with @supabase/postgrest-js
# (installing the locked packages when they are missing).
# Usage: rows_check.sh <extraction_tests>
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
bash "$here/../../backend/install_packages.sh"
export PELLUM_ROWS_CHECK="$here/../../backend/rows_check.mjs"
export PELLUM_ROWS_READ="$here/../../backend/rows_read.mjs"
# Each test in a process of its own: work a stand-in run leaves queued at its end must not
# reach the next test's set-up.
for test in \
  ExtractionCycleStandInTest.ThreeDraftsAndAPartialReportInMidWindowCommitUpToThereAndLeaveTheRest \
  ExtractionCycleStandInTest.AFiveChunkRunShowsItsProgressAfterEveryStepAndACarryOnReadsOnlyWhatIsLeft \
  ExtractionCycleStandInTest.AHandOverBetweenChunksLeavesNoRoomLeaseOfTheRun \
  ExtractionCycleStandInTest.ThreeFillsBegunTogetherRunInTurnAsTheAssistantsRunsAndSaveNoStartsIntoTheSettings \
  ExtractionAcceptStandInTest.AnAcceptedPendingChangeIsReadBackSavedWithItsReviewerAndTheRecordsNewValues \
  ExtractionAcceptStandInTest.AnAutomaticStepSavesTheRunsOwnChangeWithoutAReviewerAndLeavesAnotherMembersPending; do
  "$1" --gtest_filter="$test"
done

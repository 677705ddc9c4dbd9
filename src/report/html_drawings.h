// The drawings of the HTML page, made at the end of the run: every file with planned
// drawings is read back once, and a level is drawn only from a file that still holds the
// bytes the run read; any other drawing gets a note saying why it is missing.
#pragma once

#include "report/html_page.h"
#include "report/html_plan.h"

// Fills in the shapes (or the note) of every drawing of plan, within its byte budget.
void MakeDrawings(const PageModel& model, DrawingPlan& plan);

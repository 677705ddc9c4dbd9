// The combined group report and the totals of the reference phase.
#pragma once

void PrintGroupReport();
void PrintTotals();

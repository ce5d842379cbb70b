// Plugs the colour-matching links of this folder into the program: the
// functions the pages reach through MatchLinks.h (the partner import among
// them), and the calculator's product list that LoadProducts asks for in
// colour-matching mode 2.
#pragma once

class CTessoraApp;

void InstallMatchLinks(CTessoraApp& app);

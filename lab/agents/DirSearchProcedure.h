#pragma once
// The agent's directory search and listing (procedure 0x00010021 of ORVEK:CS3).

// The operations on the computer player's budget accounts: its money and its raw material are
// divided among five accounts each (repair, building, production, research, reserve) by shares,
// each purpose spends only from its own, and what an account holds above its need's cap flows
// to the others. Shares are floats; every integer part of an account times a share comes from
// the exact product, and sums are taken in 64 bits.
#pragma once

#include <cstdint>

class cPlayer;

// The accounts, in this order, of money and of raw material alike.
enum : int { kAccountRepair, kAccountBuilding, kAccountProduction, kAccountResearch, kAccountReserve };
// The rows of the needs.
enum : int { kNeedBuilding, kNeedRepair, kNeedProduction, kNeedResearch };

// T := a1 + a2 + a3 + a4; nothing changes when T is 0. Otherwise a1, a2 and a3 take their
// shares of T and a4 the rest.
void RedistributeAccounts(int32_t* a1, float s1, int32_t* a2, float s2, int32_t* a3, float s3, int32_t* a4);

// When the account holds more than the cap and the other four shares are not all 0: the excess
// goes to the other four by their shares (a4 takes the rounding remainder), the account keeps
// the cap, its share becomes 0 and the other four shares are scaled to take up the whole sum
// of the five.
void CapAccount(int32_t cap, int32_t* account, float* share, int32_t* a1, float* s1, int32_t* a2, float* s2,
                int32_t* a3, float* s3, int32_t* a4, float* s4);

// Brings the five accounts to the total: a shortfall is given out by the first four shares and
// the rest to a5; an excess scales the first four down in proportion and a5 takes the rest.
void SpreadSurplus(int32_t total, int32_t* a1, float s1, int32_t* a2, float s2, int32_t* a3, float s3, int32_t* a4,
                   float s4, int32_t* a5);

// Takes n from the amount; what the amount lacks of n is taken from the deficit instead, which
// may go below 0, and the amount is left at 0.
void DeductWithCarry(int32_t* amount, int32_t* deficit, int32_t n);

// The budget that every economy and production pass starts with: the shares of the situation
// (the default, the first day, a missing mine, heavy losses), the accounts capped at their needs
// with the excess flowing to the others, both purses spread over the accounts, and the damage the
// player's buildings took moving funds from research and building to production.
void RunBudgetPass(cPlayer& player);

// Weak stand-ins for stages whose own files have not landed yet, so that the player links and runs
// its start-up stages. Every stage is in now; none is left, and this file can go.

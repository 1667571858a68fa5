// Several nodes on one game folder.
#pragma once

void node_hold_install();  // waits, however long, while another node checks or creates files
// A step's hold on the game files: waits for the other nodes' steps, then reads the shared
// state afresh (ending the visit when the adventure ended meanwhile); the end lets go.
// The visit flow's steps from now on; until then begin does nothing. Off goes back to how a
// program starts: nothing held, nothing read, the lock file closed.
void node_share_steps(bool on = true);
// The step reads at its key, then lets go: the caller's answers hold nothing. It stores with
// node_step_store, which holds the folder again, lays what the step changed (what differs
// from what it read) over what the others stored meanwhile, and returns nullptr, or the line
// for the caller when the step could not be carried out and nothing of it was stored.
void        node_step_begin();
const char* node_step_store();
void        node_step_mark();  // what is in memory now is what the next store is measured from
void        node_step_end();
// Held around a commit made outside any step (the freed news slots): the folder for the write.
struct NodeWriteHold {
    NodeWriteHold();
    ~NodeWriteHold();
    bool took;
};
void node_claim_player();  // refuses a caller already playing on another node, exit code 1

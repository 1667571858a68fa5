// Several nodes on one game folder.
#pragma once

void node_hold_install();  // waits, however long, while another node checks or creates files
// A step's hold on the game files: waits for the other nodes' steps, then reads the shared
// state afresh (ending the visit when the adventure ended meanwhile); the end lets go.
void node_share_steps();  // the visit flow's steps from now on; until then begin does nothing
void node_step_begin();
void node_step_end();
// Held around a commit made outside any step (the freed news slots): the folder for the write.
struct NodeWriteHold {
    NodeWriteHold();
    ~NodeWriteHold();
    bool took;
};
void node_claim_player();  // refuses a caller already playing on another node, exit code 1

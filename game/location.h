// The step of the day and the change of location.
#pragma once

void location_step();
// Sets the location without charging: a menu row's walk carries its own minutes.
void move_to(int kind);
void go_to_location(int kind);

// The location handlers: each reads one key and carries out one action.
void street_menu();    // street.cpp
void property_menu();  // property.cpp
void bigmo_menu();     // bigmo.cpp
void enreekay_menu();  // enreekay.cpp
void pete_menu();      // pete.cpp

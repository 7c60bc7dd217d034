import { mount } from 'svelte'
import '../styles/theme.css'
import Shell from './Shell.svelte'

mount(Shell, { target: document.getElementById('app')! })
